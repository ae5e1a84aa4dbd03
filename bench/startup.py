"""Start-up of the built program against the simulator answering at once:
the time from process start to the main window shown and to "Ready to
roll", best of N, and the resident memory once idle. Needs a display
(xvfb-run) and xdotool, like the whole-program tests whose driver it uses.

    xvfb-run -a python3 bench/startup.py build [RUNS]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
os.environ["PELLOR_MANAGER"] = os.path.join(build, "src/app/pellor-manager")
os.environ["PELLOR_SIM"] = os.path.join(build, "tools/pellor-sim/pellor-sim")
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "app"))
import whole_program  # noqa: E402


def resident_kib(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


shown, ready, memory = [], [], []
for _ in range(runs):
    case = whole_program.WholeProgram()
    case.setUp()
    try:
        case.start_simulator("--instant")
        program = whole_program.Program(case.home)
        whole_program.wait_for(lambda: program.windows("^Pellor Manager$"), what="the window")
        shown.append(time.monotonic() - program.started)
        ready.append(program.wait_line("SetStatus\tReady to roll"))
        time.sleep(2.0)
        memory.append(resident_kib(program.process.pid))
        program.key("ctrl+q", "^Pellor Manager$")
        program.finish()
    finally:
        case.tearDown()

print(f"window shown:  best {min(shown) * 1000:.0f} ms of {runs}")
print(f"ready to roll: best {min(ready) * 1000:.0f} ms of {runs}")
print(f"resident when idle: {min(memory) / 1024:.1f} MiB")
