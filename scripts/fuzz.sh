#!/usr/bin/env bash
# Builds every fuzz target with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz and runs each for SECONDS with WORKERS processes in parallel:
#   scripts/fuzz.sh [SECONDS [WORKERS [TARGET...]]]      (defaults 20, 1, all targets)
# With QUOVANEL_FUZZ_PARALLEL=1 the targets run at the same time instead of one after another.
# Corpora grow in build-fuzz/fuzz-corpus/TARGET; an input that fails is written to
# build-fuzz/fuzz-artifacts/TARGET/ and the script exits non-zero. Minimise it with
#   build-fuzz/bin/TARGET -minimize_crash=1 -runs=100000 FILE
# and commit the result as fuzz/regressions/TARGET/NAME: the normal tests replay it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUOVANEL_FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-20}
workers=${2:-1}
shift $(( $# > 2 ? 2 : $# ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(settings_load_fuzz demux_fuzz class_registry_fuzz program_table_fuzz
  filters_receiving_fuzz ts_sections_fuzz ts_pes_fuzz ts_paced_reader_fuzz wire_chain_fuzz)

if [ ! -f "$build/CMakeCache.txt" ]; then
  werror=OFF
  [ "${QUOVANEL_WERROR:-0}" = 1 ] && werror=ON
  # The fuzz targets' build: RelWithDebInfo, as the tests'.
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOVANEL_FUZZ=ON \
    -DQUOVANEL_WERROR=$werror >/dev/null
fi
cmake --build "$build" --target fuzz_targets ts_fuzz_seed_files filters_fuzz_seeds demux_fuzz_seeds

seeds=$build/fuzz-seeds
mkdir -p "$seeds/program_table"
"$build/bin/program_table_fuzz_seeds" "$seeds/program_table" "$build/demo/demo.ts"

seed_folders() {
  case $1 in
    demux_fuzz) echo "$seeds/demux" ;;
    program_table_fuzz) echo "$seeds/program_table" ;;
    filters_receiving_fuzz) echo "$seeds/filters" ;;
    ts_sections_fuzz) echo "$seeds/ts/sections" ;;
    ts_pes_fuzz) echo "$seeds/ts/pes" ;;
    ts_paced_reader_fuzz) echo "$seeds/ts/reader" ;;
  esac
  for folder in "$root/fuzz/regressions/$1" "$root/fuzz/seeds/$1"; do
    [ -d "$folder" ] && echo "$folder"
  done
  return 0
}

run_target() {
  local target=$1 corpus=$build/fuzz-corpus/$1 artifacts=$build/fuzz-artifacts/$1 log=$build/fuzz-$1.log
  local folders parallel=() start result=0
  mkdir -p "$corpus" "$artifacts"
  mapfile -t folders < <(seed_folders "$target")
  [ "$workers" -gt 1 ] && parallel=(-fork="$workers")
  start=$(date +%s)
  # CPU time of the fuzzer and its workers, user + system, to the second.
  # A finding ends the fuzzer (its workers too) with a failure status.
  local TIMEFORMAT='%0U %0S' cpu
  cpu=$( { time ASAN_OPTIONS=detect_leaks=1 "$build/bin/$target" "${parallel[@]}" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "${folders[@]}" > "$log" 2>&1; } 2>&1 ) || result=1
  cpu=$(awk '{ print $(NF-1) + $NF }' <<< "$cpu")
  {
    echo "== $target: $seconds s, $workers worker(s), $(( $(date +%s) - start )) s wall, $cpu CPU-s," \
         "corpus $(ls "$corpus" | wc -l) inputs"
    # The run's last figures: the final stats of a single process, or the last
    # progress line of the workers' supervisor (-fork prints no final stats).
    grep -E "^stat::number_of_executed_units|^#[0-9]+.*(DONE|exec/s)" "$log" | tail -1 | sed 's/^/   /' || true
    [ $result -eq 0 ] || echo "   FAILED: see $log and $artifacts/"
  }
  return $result
}

status=0
if [ "${QUOVANEL_FUZZ_PARALLEL:-0}" = 1 ]; then
  pids=()
  for target in "${targets[@]}"; do run_target "$target" & pids+=($!); done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
else
  for target in "${targets[@]}"; do run_target "$target" || status=1; done
fi
exit $status
