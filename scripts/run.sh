#!/usr/bin/env bash
# Installs what is missing, builds Pellor Manager and starts it. On a machine
# with no MIDI device and no PELLOR_MIDI_DEVICES it first starts the
# instrument simulator on a virtual device, names that device for the
# program, and stops the simulator when the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Only what this script starts: the tests and benchmarks would hold the window
# back for many minutes, and scripts/test.sh builds them into the same folder.
PELLOR_BUILD_TARGETS="pellor-manager pellor-sim" scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
program=build/src/app/pellor-manager
simulator=build/tools/pellor-sim/pellor-sim

if [ -n "${PELLOR_MIDI_DEVICES:-}" ] || compgen -G "/dev/snd/midiC*D*" >/dev/null; then
    exec "$program" "$@"
fi

data="${XDG_DATA_HOME:-$HOME/.local/share}/Pellor Manager"
mkdir -p "$data"
memory="$data/simulator.mem"
fill=()
# A new simulator starts with a Kit and a Drum bank to get; later ones keep
# what was sent to them.
[ -e "$memory" ] || fill=(--fill kit:0 --fill drum:0)
coproc SIM { exec "$simulator" --memory "$memory" "${fill[@]}"; }
sim_pid=$SIM_PID
trap 'kill "$sim_pid" 2>/dev/null || true' EXIT
read -r entry <&"${SIM[0]}"
echo "No MIDI device found: playing the instrument with the simulator."
echo "Choose \"${entry%%=*}\" as MIDI in and out; its banks are kept in $memory"
PELLOR_MIDI_DEVICES="$entry" "$program" "$@"
