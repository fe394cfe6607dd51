#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the player, registers its decoder
# module and runs the player against the demo stream inside a private network
# namespace (the sender and the player meet on its loopback).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${QUOVANEL_BUILD:-$here/build}
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" -- quovanel regsvr32 quovanel-send quovanel_decoders demo
(cd "$build/bin" && ./regsvr32 quovanel-decoders.ax)
"$here/scripts/test-env.sh" "$here/scripts/demo.sh"
