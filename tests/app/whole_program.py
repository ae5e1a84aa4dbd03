"""Drives the built program as a user would: a process under the display
(Xvfb in the test command) with a private home, the simulator program as its
MIDI device, xdotool for keys, and the program's progress log (the test hook
PELLOR_PROGRESS_LOG) to read what the window shows."""

import os
import random
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import zipfile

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

    def __init__(self, home, arguments=(), log_name="progress.log", environment=None,
                 file_size_limit=None):
        """environment: variables to set, or to remove (None), for this run;
        file_size_limit: the most bytes the program may write into one file."""
        self.home = home
        self.environment = environment or {}
        self.file_size_limit = file_size_limit
        self.log = os.path.join(home, log_name)
        self.errors = self.log + ".stderr"
        self.arguments = arguments
        self.restarted = False
        self.start()

    def start(self):
        env = dict(home_environment(self.home))
        env["PELLOR_PROGRESS_LOG"] = self.log
        for key, value in self.environment.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        self.started = time.monotonic()
        with open(self.errors, "w", encoding="utf-8") as errors:
            self.process = subprocess.Popen([PROGRAM, *self.arguments], env=env,
                                            stdout=subprocess.DEVNULL, stderr=errors,
                                            preexec_fn=self.limit_file_size)

    def limit_file_size(self):
        """In the child before it runs the program. Python ignores SIGXFSZ,
        and an ignored signal stays ignored in the program it runs: the
        program starts with the signal's default, which ends a process at
        the limit, as a shell starts it."""
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        if self.file_size_limit is not None:
            _, most = resource.getrlimit(resource.RLIMIT_FSIZE)
            resource.setrlimit(resource.RLIMIT_FSIZE, (self.file_size_limit, most))

    def restart_if_display_refused(self):
        """A loaded X server now and then refuses a new client: the toolkit
        then ends at once. That start is tried once more."""
        if self.restarted or self.process.poll() is None:
            return
        with open(self.errors, encoding="utf-8", errors="replace") as errors:
            if "Unable to initialize GTK" not in errors.read():
                return
        self.restarted = True
        self.start()

    def lines(self):
        try:
            with open(self.log, encoding="utf-8") as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_line(self, line, timeout=15.0):
        try:
            wait_for(lambda: line in self.lines(), timeout, repr(line))
        except AssertionError:
            raise AssertionError("no line " + repr(line) + " in\n" + "\n".join(self.lines()[-8:]))
        return time.monotonic() - self.started

    def wait_ready(self):
        """Waits for the handshake's end: the status, then the connection,
        which enables the bank commands."""
        self.wait_line("SetStatus\tReady to roll")
        return self.wait_line("SetConnected\t1")

    def error_output(self):
        with open(self.errors, encoding="utf-8", errors="replace") as errors:
            return errors.read()

    def window_names(self):
        return [subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                               text=True).stdout.strip() for window in self.windows()]

    def windows(self, name=None):
        self.restart_if_display_refused()
        arguments = ["search", "--all", "--onlyvisible", "--pid", str(self.process.pid)]
        if name:
            arguments += ["--name", name]
        return xdotool(*arguments)

    def key(self, keys, name=None):
        window = self.window(name)
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "--clearmodifiers", keys)

    def window(self, name):
        # The largest: the toolkit's tooltips and helper windows carry the
        # same name.
        found = wait_for(lambda: self.windows(name), what="window " + repr(name))
        return max(found, key=lambda window: geometry(window)[2] * geometry(window)[3])

    def click(self, name, x, y):
        """Clicks at x, y of the window's client area; negative values count
        from the right or bottom edge."""
        left, top, width, height = geometry(self.window(name))
        x = left + (x if x >= 0 else width + x)
        y = top + (y if y >= 0 else height + y)
        xdotool("mousemove", "--sync", str(x), str(y))
        time.sleep(0.2)  # let the toolkit see the pointer arrive before the click
        xdotool("click", "1")

    def click_main(self, x, y):
        """Clicks at x, y of the main window's picture, below its menu bar."""
        self.click("^Pellor Manager$", x, y - 310)

    def type_path(self, name, path, keys="ctrl+a"):
        """Types a path into the file dialog of that name: into its name
        field (keys ctrl+a) or its location field (keys ctrl+l)."""
        time.sleep(0.5)
        self.key(keys, name)
        time.sleep(0.3)
        xdotool("type", "--delay", "5", path)
        xdotool("key", "Return")

    def status(self):
        statuses = [line.split("\t", 1)[1] for line in self.lines()
                    if line.startswith("SetStatus\t")]
        return statuses[-1] if statuses else None

    def finish(self, timeout=15.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise


def geometry(window):
    shell = dict(line.split("=") for line in subprocess.run(
        ["xdotool", "getwindowgeometry", "--shell", window],
        capture_output=True, text=True).stdout.split())
    return int(shell["X"]), int(shell["Y"]), int(shell["WIDTH"]), int(shell["HEIGHT"])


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
            self.stop_simulator()
        shutil.rmtree(self.home, ignore_errors=True)
        os.environ.pop("TEST_MIDI_DEVICES", None)

    def start_device(self, *arguments):
        """Starts the simulator; the path of its device."""
        self.simulator = subprocess.Popen(
            [SIMULATOR, "--memory", self.memory, *arguments],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        entry = self.simulator.stdout.readline().strip()
        self.assertTrue(entry.startswith("Pellor Sim=/dev/"), entry)
        return entry.split("=", 1)[1]

    def stop_simulator(self):
        self.simulator.terminate()
        self.simulator.wait()
        self.simulator.stdout.close()
        self.simulator = None

    def start_simulator(self, *arguments):
        os.environ["TEST_MIDI_DEVICES"] = "Pellor Sim=" + self.start_device(*arguments)
        with open(self.settings_path(), "w", encoding="utf-8") as settings:
            settings.write("[MIDI]\n[MIDI/In]\nName=Pellor Sim\n[MIDI/Out]\nName=Pellor Sim\n")

    def settings_path(self):
        return os.path.join(self.home, ".config", "Pellor Manager.conf")

    def settings(self):
        with open(self.settings_path(), encoding="utf-8") as settings:
            return settings.read()

    def transfer_folders(self):
        private = os.path.join(self.home, "tmp", f"pellor-manager-{os.getuid()}")
        try:
            return [name for name in os.listdir(private) if name.startswith(".bank_in_progress")]
        except FileNotFoundError:
            return []

    def write_memory(self, programs):
        with open(self.memory, "w", encoding="utf-8") as memory:
            for (kind, bank, slot), (extra, data) in sorted(programs.items()):
                memory.write(f"{kind} {bank} {slot} {extra} {data.hex()}\n")

    def read_memory(self):
        programs = {}
        with open(self.memory, encoding="utf-8") as memory:
            for line in memory:
                if line.startswith("#") or not line.strip():
                    continue
                kind, bank, slot, extra, data = line.split()
                programs[(kind, int(bank), int(slot))] = (
                    int(extra), b"" if data == "-" else bytes.fromhex(data))
        return programs

    @staticmethod
    def open_get_kit_bank_dialogs(program):
        program.key("ctrl+shift+g", "^Pellor Manager$")
        program.window("^Get Pellor Kit Bank$")
        program.key("Return", "^Get Pellor Kit Bank$")  # "Save To File..." is the default

    @staticmethod
    def choose_kit_bank_to_send(program, archive):
        """Opens the send dialog and chooses the archive in its file dialog."""
        program.key("ctrl+shift+s", "^Pellor Manager$")
        program.window("^Send Pellor Kit Bank$")
        program.key("space", "^Send Pellor Kit Bank$")  # "Select File..." has the focus
        program.type_path("^Please select a bank file to send$", archive, "ctrl+l")
        time.sleep(1.0)  # the toolkit keeps the closed file dialog's window

    def get_kit_bank(self, program, archive):
        self.open_get_kit_bank_dialogs(program)
        program.type_path("^Save file as...$", archive)

    def test_connects_refuses_a_second_instance_and_quits_with_ctrl_q(self):
        self.start_simulator("--instant")
        program = Program(self.home)
        shown = wait_for(lambda: program.windows("^Pellor Manager$"), what="the main window")
        self.assertTrue(shown)
        ready = program.wait_ready()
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

    def test_gets_a_kit_bank_and_sends_it_to_another_bank(self):
        rng = random.Random(7)
        kit_a = {("kit", 0, slot): (rng.randrange(128), bytes(rng.randrange(256) for _ in range(247)))
                 for slot in (0, 7, 49)}
        self.write_memory(kit_a)
        self.start_simulator("--instant")
        program = Program(self.home)
        program.wait_ready()
        archive = os.path.join(self.home, "Kit A.qvx_kitbank")

        self.get_kit_bank(program, archive)
        program.wait_line("SetStatus\t3 Kits stored in bank archive.")
        # The transfer worked in the temporary folder that TMPDIR names.
        private = os.path.join(self.home, "tmp", f"pellor-manager-{os.getuid()}")
        self.assertTrue(os.path.isdir(private), private)
        with zipfile.ZipFile(archive) as bank:
            self.assertEqual(bank.namelist(), ["Kit 000.qvxk", "Kit 007.qvxk", "Kit 049.qvxk"])
            for (_, _, slot), (extra, data) in kit_a.items():
                cbin = bank.read(f"Kit {slot:03d}.qvxk")
                self.assertEqual(cbin[:8], b"CBIN\0\0\0\0")
                self.assertEqual(cbin[8:12], b"qvxk")
                self.assertEqual(int.from_bytes(cbin[14:16], "little"), slot)
                self.assertEqual(int.from_bytes(cbin[20:24], "little"), extra)
                self.assertEqual(cbin[24:-2], data)

        # Send it to bank C: the file through the open dialog, the bank
        # through the combo box's list.
        self.choose_kit_bank_to_send(program, archive)
        program.click("^Send Pellor Kit Bank$", -64, 49)  # the bank combo box's arrow
        time.sleep(0.5)
        xdotool("key", "Down", "Down", "Return")
        time.sleep(0.3)
        program.click("^Send Pellor Kit Bank$", -45, -27)  # Send
        program.wait_line("SetStatus\t3 Kits sent to Bank C.")
        sent = {(kind, 2, slot): value for (kind, _, slot), value in kit_a.items()}
        self.assertEqual(self.read_memory(), {**kit_a, **sent})

        program.key("ctrl+q", "^Pellor Manager$")
        self.assertEqual(program.finish(), 0)

    def start_get_at_wire_speed(self, archive):
        """A get of a full Kit bank that takes seconds, once under way."""
        self.start_simulator("--fill", "kit:0")
        program = Program(self.home)
        program.wait_ready()
        self.get_kit_bank(program, archive)
        program.wait_line("Progress\t19")
        return program

    def test_cancelled_get_leaves_no_archive_and_the_next_get_succeeds(self):
        archive = os.path.join(self.home, "Cancelled.qvx_kitbank")
        program = self.start_get_at_wire_speed(archive)
        program.click_main(283 + 40, 230 + 12)  # Cancel
        program.wait_line("SetStatus\tGet Bank cancelled")
        program.wait_line("EndTransfer")  # logged once the transfer folder is gone
        self.assertFalse(os.path.exists(archive))

        archive = os.path.join(self.home, "Second.qvx_kitbank")
        self.get_kit_bank(program, archive)
        program.wait_line("SetStatus\t50 Kits stored in bank archive.", timeout=30)
        self.assertTrue(zipfile.is_zipfile(archive))

        program.key("ctrl+q", "^Pellor Manager$")
        self.assertEqual(program.finish(), 0)

    def test_a_silent_instrument_fails_the_get_in_an_error_box(self):
        self.start_simulator("--instant", "--fill", "kit:0",
                             "--fault", "silent,on=get-kit,count=forever")
        program = Program(self.home)
        program.wait_ready()

        self.get_kit_bank(program, os.path.join(self.home, "Silent.qvx_kitbank"))
        program.wait_line("SetStatus\tGet Bank failed: No reply from drum", timeout=20)
        program.window("^Get Bank$")
        self.assertIn("ShowMessage\tGet Bank\tGet Bank failed: No reply from drum\t0",
                      program.lines())
        self.assertNotIn("EndTransfer", program.lines())  # the box is still open
        program.key("Return", "^Get Bank$")
        program.wait_line("EndTransfer")

        program.key("ctrl+q", "^Pellor Manager$")
        self.assertEqual(program.finish(), 0)

    def test_a_file_size_limit_fails_the_get_in_words_and_leaves_nothing_behind(self):
        # The program files fit below the limit, the archive does not.
        self.start_simulator("--instant", "--fill", "kit:0:247")
        program = Program(self.home, file_size_limit=12 * 1024)
        program.wait_ready()
        banks = os.path.join(self.home, "banks")
        os.mkdir(banks)
        self.get_kit_bank(program, os.path.join(banks, "Kit A.qvx_kitbank"))
        text = "Get Bank failed: Unable to create archive: File too large"
        program.wait_line("SetStatus\t" + text)
        program.key("Return", "^Get Bank$")
        program.wait_line("EndTransfer")
        self.assertIn("ShowMessage\tGet Bank\t" + text + "\t0", program.lines())
        self.assertEqual(os.listdir(banks), [])
        self.assertEqual(self.transfer_folders(), [])

        program.key("ctrl+q", "^Pellor Manager$")
        self.assertEqual(program.finish(), 0)

    def test_test_connection_reopens_the_ports_after_the_interface_came_back(self):
        # The device is a link, as a udev rule makes one for an interface:
        # unplugged and plugged in again, the same path leads to a new device.
        link = os.path.join(self.home, "midi-interface")
        self.start_simulator("--instant")
        os.symlink(os.environ["TEST_MIDI_DEVICES"].split("=", 1)[1], link)
        os.environ["TEST_MIDI_DEVICES"] = "Pellor Sim=" + link
        program = Program(self.home)
        program.wait_ready()

        self.stop_simulator()
        replugged = link + ".new"
        os.symlink(self.start_device("--instant"), replugged)
        os.replace(replugged, link)
        program.click_main(36 + 40, 230 + 12)  # Test
        # The connection is logged just after the status.
        wait_for(lambda: program.lines().count("SetConnected\t1") == 2,
                 what="the second connection")
        self.assertEqual(program.lines().count("SetStatus\tReady to roll"), 2)

        program.key("ctrl+q", "^Pellor Manager$")
        self.assertEqual(program.finish(), 0)

    def test_a_signal_during_a_get_cancels_it_keeps_the_folder_and_ends(self):
        banks = os.path.join(self.home, "banks")
        os.mkdir(banks)
        archive = os.path.join(banks, "Kit A.qvx_kitbank")
        program = self.start_get_at_wire_speed(archive)
        self.assertTrue(self.transfer_folders())
        program.process.send_signal(signal.SIGTERM)
        self.assertEqual(program.finish(), 0)
        self.assertEqual(self.transfer_folders(), [])
        self.assertFalse(os.path.exists(archive))
        self.assertIn("WorkingDir=" + banks + "\n", self.settings())
        self.assertEqual(self.cancel_lines(program), ["Get Bank cancelled"])

    def test_exit_during_a_get_cancels_it_without_a_line_on_standard_error(self):
        # The window shows what happened: the line is only for a signal.
        archive = os.path.join(self.home, "Kit A.qvx_kitbank")
        program = self.start_get_at_wire_speed(archive)
        program.key("ctrl+q", "^Pellor Manager$")
        self.assertEqual(program.finish(), 0)
        self.assertEqual(self.cancel_lines(program), [])
        self.assertEqual(self.transfer_folders(), [])
        self.assertFalse(os.path.exists(archive))

    def test_a_signal_during_a_send_tells_what_reached_the_instrument(self):
        # The eleventh program is stored, but its acknowledgement is not
        # in when the signal arrives after ten.
        self.start_simulator("--instant", "--fill", "kit:0",
                             "--fault", "late,on=send-kit,program=10,delay=600000")
        program = Program(self.home)
        program.wait_ready()
        archive = os.path.join(self.home, "Kit A.qvx_kitbank")
        self.get_kit_bank(program, archive)
        program.wait_line("SetStatus\t50 Kits stored in bank archive.")

        self.choose_kit_bank_to_send(program, archive)
        got = len(program.lines())
        program.click("^Send Pellor Kit Bank$", -45, -27)  # Send, to bank A as remembered
        wait_for(lambda: "Progress\t20" in program.lines()[got:],
                 what="10 of 50 programs acknowledged")
        program.process.send_signal(signal.SIGTERM)
        self.assertEqual(program.finish(), 0)
        self.assertEqual(self.cancel_lines(program),
                         ["Send Bank cancelled: 10 Kits sent to Bank A; "
                          "Kit 010 was on its way and may have arrived."])
        self.assertEqual(self.transfer_folders(), [])

    @staticmethod
    def cancel_lines(program):
        return [line for line in program.error_output().splitlines() if "cancelled" in line]

    def test_a_signal_while_gtk_asks_whether_to_replace_keeps_the_archive(self):
        self.start_simulator("--instant")
        archive = os.path.join(self.home, "Kit A.qvx_kitbank")
        with open(archive, "wb") as existing:
            existing.write(b"the user's own archive")
        program = Program(self.home)
        program.wait_ready()

        self.open_get_kit_bank_dialogs(program)
        time.sleep(0.5)
        program.key("ctrl+a", "^Save file as...$")
        xdotool("type", "--delay", "5", archive)
        program.click("^Save file as...$", -50, -24)  # Save

        def asked():
            # GTK's question has no title of its own. A click may only have
            # closed GTK's completion of the name: Save once more. The open
            # question takes every click and key (its Return replaces).
            if "" not in program.window_names():
                xdotool("click", "1")
                time.sleep(0.5)
            return "" in program.window_names()
        wait_for(asked, what="the question whether to replace")
        program.process.send_signal(signal.SIGTERM)
        self.assertEqual(program.finish(), 0)
        with open(archive, "rb") as kept:
            self.assertEqual(kept.read(), b"the user's own archive")
        self.assertIn("WorkingDir=", self.settings())

    def test_signals_end_open_dialogs_and_then_the_program(self):
        # At start-up without remembered ports: the port dialog.
        program = Program(self.home)
        program.window("^MIDI Interfaces$")
        program.process.send_signal(signal.SIGINT)
        self.assertEqual(program.finish(), 0)

        self.start_simulator("--instant")
        cases = [
            # a native message box over the main window
            (signal.SIGHUP, self.open_about, "^About Pellor Manager$"),
            # a bank dialog and its file dialog over it
            (signal.SIGTERM, self.open_get_kit_bank_dialogs, "^Save file as...$"),
        ]
        for number, open_dialog, title in cases:
            with self.subTest(signal=number):
                program = Program(self.home, log_name=f"progress-{number}.log")
                program.wait_ready()
                open_dialog(program)
                program.window(title)
                program.process.send_signal(number)
                self.assertEqual(program.finish(), 0)
                self.assertIn("WorkingDir=", self.settings())

    @staticmethod
    def open_about(program):
        program.key("alt+h", "^Pellor Manager$")
        time.sleep(0.3)
        xdotool("key", "Return")

    def test_settings_that_cannot_be_saved_at_a_signal_are_told_on_standard_error(self):
        self.start_simulator("--instant")
        program = Program(self.home)
        program.wait_ready()
        os.remove(self.settings_path())
        os.mkdir(self.settings_path())

        program.process.send_signal(signal.SIGTERM)
        self.assertEqual(program.finish(), 0)  # no box held it
        self.assertIn(f'could not save its settings to "{self.settings_path()}": Is a directory',
                      program.error_output())
        self.assertEqual(os.listdir(os.path.join(self.home, ".config")), ["Pellor Manager.conf"])

    def test_without_a_runtime_folder_a_second_copy_is_still_refused(self):
        self.start_simulator("--instant")
        first = Program(self.home, environment={
            "XDG_RUNTIME_DIR": os.path.join(self.home, "missing")})
        first.wait_ready()
        time.sleep(0.5)  # a box about the lock would show by now
        self.assertLessEqual(set(first.window_names()), {"Pellor Manager", "pellor-manager"})

        second = Program(self.home, log_name="second.log",
                         environment={"XDG_RUNTIME_DIR": None})
        second.window("^Pellor Manager$")  # the box "Pellor Manager is already running."
        self.assertEqual(second.lines(), [], "the second copy made a window")
        second.process.send_signal(signal.SIGHUP)  # ends the box, and the copy
        self.assertNotEqual(second.finish(), 0)

        first.key("ctrl+q", "^Pellor Manager$")
        self.assertEqual(first.finish(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
