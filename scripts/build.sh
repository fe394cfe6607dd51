#!/usr/bin/env bash
# Configures and builds into build/ (or $QUOVANEL_BUILD):
#   scripts/build.sh [CMAKE_OPTION...] [-- TARGET...]     (all targets without TARGETs)
# The tests' build: RelWithDebInfo (-O2 -g) unless a CMAKE_OPTION gives another
# CMAKE_BUILD_TYPE. QUOVANEL_WERROR=1 builds the project's own code with -Werror (CI).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUOVANEL_BUILD:-$here/build}
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
[ $# -gt 0 ] && shift
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
[ "${QUOVANEL_WERROR:-0}" = 1 ] && options+=(-DQUOVANEL_WERROR=ON)
cmake -S "$here" -B "$build" -G Ninja "${options[@]}"
cmake --build "$build" "${targets[@]}"
