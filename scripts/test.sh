#!/usr/bin/env bash
# Installs what is missing, then builds and runs the tests in stages:
#   gcc   the g++ build and every test, with tests/support/envguard.c
#         preloaded: a process that changes its environment while it runs
#         more than one thread aborts
#   asan  the clang build under AddressSanitizer and UndefinedBehaviorSanitizer
#         (the fuzz targets with it) and every test
#   tsan  the MIDI layer's, stream's and link's tests (label midi_link) under
#         ThreadSanitizer
#   fuzz  each fuzz target for PELLOR_FUZZ_SECONDS (default 60) from its seeds
#         in fuzz/seeds, within limits on memory and time, built as the asan
#         stage builds it
# Without arguments all four run in that order; `scripts/test.sh STAGE...`
# runs only those. Each stage builds what it needs; the g++ and asan builds
# treat warnings as errors. The tests run under Xvfb, as windows are tested for
# real.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(gcc asan tsan fuzz)
for stage in "${stages[@]}"; do
    case $stage in
    gcc | asan | tsan | fuzz) ;;
    *)
        echo "usage: scripts/test.sh [gcc|asan|tsan|fuzz]..." >&2
        exit 2
        ;;
    esac
done

scripts/install-deps.sh

jobs=$(nproc)
fuzz_seconds=${PELLOR_FUZZ_SECONDS:-60}

# Windows are tested for real, so the tests need a display. ctest's summary
# says only "Skipped"; the reasons follow it, read from its JUnit report.
run_ctest() {
    local junit=$PWD/$1/ctest-junit.xml status=0
    rm -f "$junit"
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$1" --output-on-failure -j "$jobs" \
        --output-junit "$junit" "${@:2}" || status=$?
    [ ! -e "$junit" ] || list_skipped "$junit"
    return $status
}

# One line a skipped test, with a GoogleTest skip's own message (the lines
# after "FILE:LINE: Skipped" up to the blank one), else ctest's reason. Only
# ctest's skips (SKIP_REGULAR_EXPRESSION, SKIP_RETURN_CODE): the other tests
# that did not run are among its failures.
list_skipped() {
    python3 - "$1" <<'PY'
import sys
import xml.etree.ElementTree as ElementTree

for case in ElementTree.parse(sys.argv[1]).iter("testcase"):
    skipped = case.find("skipped")
    if skipped is None or not skipped.get("message", "").startswith("SKIP_"):
        continue
    lines = (case.findtext("system-out") or "").splitlines()
    start = next((i + 1 for i, line in enumerate(lines) if line.endswith(": Skipped")), len(lines))
    message = []
    for line in lines[start:]:
        if not line.strip() or line.startswith("[  SKIPPED ]"):
            break
        message.append(line.strip())
    print("skipped: %s: %s" % (case.get("name"), " ".join(message) or skipped.get("message")))
PY
}

build_asan() {
    scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DPELLOR_SANITIZE=ON -DPELLOR_FUZZ=ON -DPELLOR_WERROR=ON
}

stage_gcc() {
    echo "== build (g++)"
    scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLOR_WERROR=ON
    # The guard sits in every process of the run: ctest, Xvfb, the tests, the
    # programs they start and the whole-program driver.
    LD_PRELOAD=$PWD/build/tests/support/envguard.so run_ctest build
}

stage_asan() {
    echo "== build (clang, AddressSanitizer + UndefinedBehaviorSanitizer, fuzz targets)"
    build_asan
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        LSAN_OPTIONS=suppressions=$PWD/tests/lsan-suppressions.txt \
        run_ctest build-asan
}

stage_tsan() {
    echo "== build (clang, ThreadSanitizer: the MIDI layer, stream and link)"
    # The layer's threads meet the stream and the link in these; their tests
    # carry the label midi_link.
    PELLOR_BUILD_TARGETS="test_tamlo_midi_platform test_tamlo_midi test_tamlo_port" \
        scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPELLOR_TSAN=ON
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan-suppressions.txt" \
        run_ctest build-tsan -L midi_link
}

# libFuzzer's own limits (2 GB, 20 minutes an input) would let an input that
# takes gigabytes or minutes pass; with these it fails the run and leaves its
# file, as a crash does. The sanitizers alone hold 300-500 MB after a minute;
# no single allocation that the code's limits allow comes near 64 MB (the
# largest: a name of 65,535 characters as a wide string, 256 KB). A target
# takes an input in microseconds, except fuzz_files: its inputs reach 256 KB,
# so that archives of deep names and zip64 records come from its seeds, and
# the costliest that it unpacks, 32 files at the ends of two chains of 2,020
# folders (4,040 of the 4,096 folders an archive may need), makes and removes
# them in 2.5 s; the time limit is four times that.
fuzz_limits() {
    local limits="-rss_limit_mb=1024 -malloc_limit_mb=64 -timeout=10"
    case $1 in
    fuzz_files) echo "$limits -max_len=262144" ;;
    *) echo "$limits" ;;
    esac
}

stage_fuzz() {
    echo "== fuzz (${fuzz_seconds} s a target)"
    # Each target fuzz_<name> has its seeds in fuzz/seeds/fuzz_<name>.
    local targets=()
    for seeds in fuzz/seeds/fuzz_*; do
        targets+=("$(basename "$seeds")")
    done
    PELLOR_BUILD_TARGETS="${targets[*]}" build_asan
    for target in "${targets[@]}"; do
        local corpus limits
        corpus=$(mktemp -d)
        read -ra limits <<<"$(fuzz_limits "$target")"
        "build-asan/fuzz/$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
            "${limits[@]}" "$corpus" "fuzz/seeds/$target"
        rm -rf "$corpus"
    done
}

for stage in "${stages[@]}"; do
    "stage_$stage"
done
