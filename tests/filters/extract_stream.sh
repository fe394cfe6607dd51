#!/usr/bin/env bash
# Extracts one PID's elementary stream from a transport stream with FFmpeg,
# for comparison with the demultiplexer:
#   extract_stream.sh FILE.ts PID OUT.es
# writes OUT.es (ffmpeg -c copy of the stream with that id) and OUT.es.last,
# the size of its last PES, which a demultiplexer hands on only when a next
# one starts.
set -euo pipefail
ts=$1 pid=$2 out=$3
ffmpeg -nostdin -v error -y -i "$ts" -map "0:i:$pid" -c copy -f data "$out"
ffprobe -v error -select_streams "i:$pid" -show_entries packet=size -of csv=p=0 "$ts" | tail -1 > "$out.last"
