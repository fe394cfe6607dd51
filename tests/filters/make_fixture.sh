#!/usr/bin/env bash
# Makes the transport stream the filter tests play, and what FFmpeg extracts
# from it, next to each other in the folder given:
#   fixture.ts     3 s, two programs: 1 (PMT 0x1000: video 0x100, audio 0x101 "eng")
#                  and 2 (PMT 0x1001: video 0x200, audio 0x201 "deu"); PAT and PMTs
#                  every 100 ms, SDT every 500 ms
#   video.m2v      the elementary stream of PID 0x100 (ffmpeg -c copy)
#   audio.mp2      the elementary stream of PID 0x101
#   facts.txt      "last_video_pes SIZE": the size of the last PES of PID 0x100,
#                  which a demultiplexer hands on only when a next one starts
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
ffmpeg -nostdin -v error -y \
  -f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=f=440:sample_rate=48000 \
  -f lavfi -i color=c=red:size=352x288:rate=25 -f lavfi -i sine=f=660:sample_rate=48000 \
  -t 3 -map 0 -map 1 -map 2 -map 3 \
  -c:v mpeg2video -b:v 800k -g 12 -bf 2 -c:a mp2 -b:a 96k \
  -metadata:s:a:0 language=eng -metadata:s:a:1 language=deu \
  -program program_num=1:title=One:st=0:st=1 -program program_num=2:title=Two:st=2:st=3 \
  -streamid 0:0x100 -streamid 1:0x101 -streamid 2:0x200 -streamid 3:0x201 \
  -f mpegts -pat_period 0.1 -sdt_period 0.5 fixture.ts
ffmpeg -nostdin -v error -y -i fixture.ts -map 0:v:0 -c copy -f mpeg2video video.m2v
ffmpeg -nostdin -v error -y -i fixture.ts -map 0:a:0 -c copy -f mp2 audio.mp2
last=$(ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 fixture.ts | tail -1)
echo "last_video_pes $last" > facts.txt
