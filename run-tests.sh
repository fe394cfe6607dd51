#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs the whole test suite.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/install-deps.sh" --tests
"$here/scripts/build.sh"
# A test that fails is run once more and passes only if it passes then; its
# first failure stays in the output ("Test Failed" before "Passed").
"$here/scripts/test-env.sh" ctest --test-dir "${QUOVANEL_BUILD:-$here/build}" --output-on-failure -j "$(nproc)" \
  --timeout 600 --repeat until-pass:2
