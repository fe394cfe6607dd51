#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs the whole test suite.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/install-deps.sh" --tests
"$here/scripts/build.sh"
"$here/scripts/test-env.sh" ctest --test-dir "${QUOVANEL_BUILD:-$here/build}" --output-on-failure -j "$(nproc)" --timeout 600
