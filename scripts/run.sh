#!/usr/bin/env bash
# Installs what is missing, builds Pellor Manager and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
program=build/src/app/pellor-manager
if [ -x "$program" ]; then
    exec "$program" "$@"
fi
echo "Pellor Manager has no main window yet: the libraries and their tests are built (scripts/test.sh runs them)."
