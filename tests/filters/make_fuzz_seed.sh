#!/usr/bin/env bash
# Cuts a fuzz seed for filters_receiving_fuzz from a transport stream: its
# first 20 datagrams of 7 packets, each behind its 2-byte length (1316).
#   make_fuzz_seed.sh FILE.ts SEED
set -euo pipefail
head -c $((20 * 1316)) "$1" | split -b 1316 --filter="printf '\\005\\044'; cat" > "$2"
