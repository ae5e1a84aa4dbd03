"""Drives the built program as a user would: a process under the display
(Xvfb in the test command) with a private home, the simulator program as its
MIDI device, xdotool for keys, and the program's progress log (the test hook
PELLOR_PROGRESS_LOG) to read what the window shows."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

PROGRAM = os.environ["PELLOR_MANAGER"]
SIMULATOR = os.environ["PELLOR_SIM"]


def wait_for(condition, timeout=15.0, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


def xdotool(*arguments):
    done = subprocess.run(["xdotool", *arguments], capture_output=True, text=True)
    return done.stdout.split()


class Program:
    """One run of pellor-manager in the given home."""

    def __init__(self, home, arguments=(), log_name="progress.log"):
        self.home = home
        self.log = os.path.join(home, log_name)
        env = dict(home_environment(home))
        env["PELLOR_PROGRESS_LOG"] = self.log
        self.started = time.monotonic()
        self.process = subprocess.Popen([PROGRAM, *arguments], env=env,
                                        stdout=subprocess.DEVNULL)

    def lines(self):
        try:
            with open(self.log, encoding="utf-8") as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_line(self, line, timeout=15.0):
        wait_for(lambda: line in self.lines(), timeout, repr(line))
        return time.monotonic() - self.started

    def windows(self, name=None):
        arguments = ["search", "--onlyvisible", "--pid", str(self.process.pid)]
        if name:
            arguments += ["--name", name]
        return xdotool(*arguments)

    def key(self, keys, name=None):
        window = wait_for(lambda: self.windows(name), what="a window to type into")[-1]
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "--clearmodifiers", keys)

    def finish(self, timeout=15.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise


def home_environment(home):
    env = dict(os.environ)
    for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        env.pop(key, None)
    env["HOME"] = home
    env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
    env["XDG_DATA_HOME"] = os.path.join(home, ".local", "share")
    env["XDG_RUNTIME_DIR"] = os.path.join(home, "run")
    env["TMPDIR"] = os.path.join(home, "tmp")
    env["PELLOR_MIDI_DEVICES"] = os.environ.get("TEST_MIDI_DEVICES", "")
    return env


class WholeProgram(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="pellor-home-")
        for folder in ("run", "tmp", ".config"):
            os.makedirs(os.path.join(self.home, folder), mode=0o700)
        self.memory = os.path.join(self.home, "sim.mem")
        self.simulator = None

    def tearDown(self):
        if self.simulator:
            self.simulator.terminate()
            self.simulator.wait()
        shutil.rmtree(self.home, ignore_errors=True)
        os.environ.pop("TEST_MIDI_DEVICES", None)

    def start_simulator(self, *arguments):
        self.simulator = subprocess.Popen(
            [SIMULATOR, "--memory", self.memory, *arguments],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        entry = self.simulator.stdout.readline().strip()
        self.assertTrue(entry.startswith("Pellor Sim=/dev/"), entry)
        os.environ["TEST_MIDI_DEVICES"] = entry
        with open(self.settings_path(), "w", encoding="utf-8") as settings:
            settings.write("[MIDI]\n[MIDI/In]\nName=Pellor Sim\n[MIDI/Out]\nName=Pellor Sim\n")

    def settings_path(self):
        return os.path.join(self.home, ".config", "Pellor Manager.conf")

    def settings(self):
        with open(self.settings_path(), encoding="utf-8") as settings:
            return settings.read()

    def test_connects_refuses_a_second_instance_and_quits_with_ctrl_q(self):
        self.start_simulator("--instant")
        program = Program(self.home)
        shown = wait_for(lambda: program.windows("^Pellor Manager$"), what="the main window")
        self.assertTrue(shown)
        ready = program.wait_line("SetStatus\tReady to roll")
        self.assertIn("SetConnected\t1", program.lines())
        print(f"ready to roll {ready * 1000:.0f} ms after start")

        second = Program(self.home, log_name="second.log")
        box = wait_for(lambda: second.windows(), what="the second instance's box")
        self.assertTrue(box)
        second.key("Return")
        self.assertNotEqual(second.finish(), 0)
        self.assertEqual(second.lines(), [], "the second instance made a window")

        program.key("ctrl+q", "^Pellor Manager$")
        self.assertEqual(program.finish(), 0)
        self.assertIn("WorkingDir=", self.settings())


if __name__ == "__main__":
    unittest.main(verbosity=2)
