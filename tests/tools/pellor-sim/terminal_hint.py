"""The simulator program's hint on standard error is for a person at a
terminal: a script that reads the device entry through a pipe speaks to its
user itself."""

import os
import pty
import subprocess
import unittest

SIMULATOR = os.environ["PELLOR_SIM"]


class TerminalHint(unittest.TestCase):
    def start(self, stdout):
        return subprocess.Popen([SIMULATOR], stdout=stdout, stderr=subprocess.PIPE)

    def stop(self, simulator):
        """Ends the simulator; what it wrote on standard error."""
        simulator.terminate()
        _, errors = simulator.communicate(timeout=15)
        self.assertEqual(simulator.returncode, 0)
        return errors.decode()

    def test_a_terminal_gets_the_entry_and_the_hint(self):
        main, terminal = pty.openpty()
        simulator = self.start(terminal)
        os.close(terminal)
        with os.fdopen(main, "rb", buffering=0) as output:
            entry = output.readline().decode().strip()
            errors = self.stop(simulator)
        self.assertTrue(entry.startswith("Pellor Sim=/dev/"), entry)
        self.assertIn("start the program with PELLOR_MIDI_DEVICES='" + entry + "'", errors)

    def test_a_pipe_gets_only_the_entry(self):
        simulator = self.start(subprocess.PIPE)
        entry = simulator.stdout.readline().decode().strip()
        errors = self.stop(simulator)
        self.assertTrue(entry.startswith("Pellor Sim=/dev/"), entry)
        self.assertEqual(errors, "")


if __name__ == "__main__":
    unittest.main()
