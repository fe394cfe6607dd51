#!/bin/sh
# Outages of 3 s, 30 s and 2 min: how long after the sender comes back every
# playing stream (two programmes, a picture and a sound each) moves and sounds
# again, for each way it comes back (the same stream, other PIDs and PSI
# versions, another multiplex). Runs the outage test of the live service
# information with each length, RUNS times (default 3; the 2 min outage
# LONG_RUNS times, default 1), and prints every figure and the median per case
# and length. Inside scripts/test-env.sh:
#   scripts/test-env.sh bench/outage/outage_bench.sh [BUILD_DIR] [RUNS] [LONG_RUNS]
set -eu
build=${1:-build}
runs=${2:-3}
long_runs=${3:-1}
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for seconds in 3 30 120; do
    run=1
    count=$runs
    [ "$seconds" -eq 120 ] && count=$long_runs
    while [ "$run" -le "$count" ]; do
        QUOVANEL_OUTAGE_SECONDS=$seconds "$build/bin/live_service_information_tests" \
            --gtest_filter='Sender/OutageReturn.*' | grep 'every stream back' | tee -a "$results"
        run=$((run + 1))
    done
done
echo "medians:"
sed -E 's/^([A-Za-z]+), outage of ([0-9]+) s: every stream back (-?[0-9.]+) s.*/\1 \2 \3/' "$results" |
    sort -k1,1 -k2,2n -k3,3n |
    awk '{ key = $1 " " $2; v[key] = v[key] " " $3; n[key]++ }
         END { for (k in v) { split(substr(v[k], 2), a, " "); m = a[int((n[k] + 1) / 2)];
                              printf "%s s outage: median %s s of %d runs\n", k, m, n[k] } }' | sort -k1,1 -k2,2n
