#!/usr/bin/env bash
# Configures and builds into build/ (or $QUOVANEL_BUILD).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUOVANEL_BUILD:-$here/build}
cmake -S "$here" -B "$build" -G Ninja "$@"
cmake --build "$build"
