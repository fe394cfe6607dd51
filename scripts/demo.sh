#!/usr/bin/env bash
# Plays the demo multiplex to 235.10.10.10:33033 on loopback and starts the
# player; pick "localhost" in the dialog and press Connect. Run it through
# scripts/test-env.sh, which gives it a private network namespace.
set -euo pipefail
build=${QUOVANEL_BUILD:-$(cd "$(dirname "$0")/.." && pwd)/build}
"$build/bin/quovanel-send" "$build/demo/demo.ts" 235.10.10.10 33033 127.0.0.1 &
sender=$!
trap 'kill $sender 2>/dev/null || true' EXIT
"$build/bin/quovanel"
