#!/usr/bin/env bash
# Makes the README's picture, docs/screenshot.png, from the real program playing
# four streams of the demo (build it first: scripts/build.sh). Run it again when
# the player's or the demo's look changes.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUOVANEL_BUILD:-$here/build}
"$here/scripts/test-env.sh" /usr/bin/python3 "$here/scripts/screenshot.py" "$build" "$here/docs/screenshot.png"
