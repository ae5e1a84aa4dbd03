#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the normal build, the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, the MIDI
# layer's, stream's and link's tests under ThreadSanitizer, and a bounded fuzz
# run over the SysEx receiver. The g++ and clang builds treat warnings as
# errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
fuzz_seconds=${PELLOR_FUZZ_SECONDS:-60}

# Windows are tested for real, so the tests need a display.
run_ctest() {
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$1" --output-on-failure -j "$jobs" "${@:2}"
}

echo "== build (g++)"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLOR_WERROR=ON
run_ctest build

echo "== build (clang, AddressSanitizer + UndefinedBehaviorSanitizer, fuzz targets)"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DPELLOR_SANITIZE=ON -DPELLOR_FUZZ=ON -DPELLOR_WERROR=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions=$PWD/tests/lsan-suppressions.txt \
    run_ctest build-asan

echo "== build (clang, ThreadSanitizer: the MIDI layer, stream and link)"
# The layer's threads meet the stream and the link in these; their tests
# carry the label midi_link.
PELLOR_BUILD_TARGETS="test_tamlo_midi_platform test_tamlo_midi test_tamlo_port" \
    scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPELLOR_TSAN=ON
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan-suppressions.txt" \
    run_ctest build-tsan -L midi_link

echo "== fuzz (${fuzz_seconds} s a target)"
for target in build-asan/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    corpus=$(mktemp -d)
    "$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 "$corpus" "fuzz/seeds/$(basename "$target")"
    rm -rf "$corpus"
done
