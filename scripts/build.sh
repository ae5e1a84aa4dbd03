#!/usr/bin/env bash
# Configures and builds one build folder: build.sh FOLDER [extra cmake arguments]
# PELLOR_BUILD_TARGETS, when set, names the only targets to build.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
targets=()
[ -n "${PELLOR_BUILD_TARGETS:-}" ] && targets=(--target ${PELLOR_BUILD_TARGETS})
cmake --build "$dir" "${targets[@]}"
