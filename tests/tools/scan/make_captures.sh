#!/usr/bin/env bash
# Makes multiplexes in the forms today's broadcasts take, with FFmpeg's
# transport-stream muxer, in the folder given, each with FFmpeg's own reading of
# it beside it (NAME.txt, ffprobe's programs and streams):
#   hd.ts     service type 0x19 (H.264 HD), DVB form: H.264 video, AAC (ADTS)
#             "eng" and AC-3 "fra" as a private stream with an AC-3 descriptor;
#             the name starts with the character-table byte 0x05 (ISO/IEC
#             8859-9) and holds 0xDE ("S" with cedilla)
#   uhd.ts    service type 0x1F (HEVC), DVB form: HEVC video, E-AC-3 "deu" as a
#             private stream with an enhanced AC-3 descriptor; a UTF-8 name,
#             which the muxer marks with the table byte 0x15
#   atsc.ts   service type 0x01, ATSC form: H.264 video, AC-3 "spa" as stream
#             type 0x81; the name in the default table with an ISO/IEC 6937
#             accent byte (0xC2) before its letter
#   radio.ts  service type 0x0A (advanced-codec radio): AAC "ita" alone
# One second each, 25 pictures of 160 x 120, programme 1 on PMT PID 0x1000.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"

picture=(-f lavfi -i testsrc=size=160x120:rate=25)
tone=(-f lavfi -i sine=f=440:sample_rate=48000)
common=(-nostdin -v error -y)
mux=(-t 1 -f mpegts -mpegts_service_id 1 -mpegts_pmt_start_pid 0x1000 -mpegts_start_pid 0x100
     -metadata service_provider=Quovanel)

ffmpeg "${common[@]}" "${picture[@]}" "${tone[@]}" "${tone[@]}" -map 0 -map 1 -map 2 \
  -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p \
  -c:a:0 aac -b:a:0 64k -c:a:1 ac3 -b:a:1 96k \
  -metadata:s:a:0 language=eng -metadata:s:a:1 language=fra \
  -metadata service_name=$'\x05TRT \xDEampiyon HD' \
  "${mux[@]}" -mpegts_service_type advanced_codec_digital_hdtv -mpegts_flags system_b hd.ts

ffmpeg "${common[@]}" "${picture[@]}" "${tone[@]}" -map 0 -map 1 \
  -c:v libx265 -preset ultrafast -x265-params log-level=error -g 25 -pix_fmt yuv420p \
  -c:a eac3 -b:a 96k -metadata:s:a:0 language=deu \
  -metadata service_name='Première UHD' \
  "${mux[@]}" -mpegts_service_type hevc_digital_hdtv -mpegts_flags system_b uhd.ts

ffmpeg "${common[@]}" "${picture[@]}" "${tone[@]}" -map 0 -map 1 \
  -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p \
  -c:a ac3 -b:a 96k -metadata:s:a:0 language=spa \
  -metadata service_name=$'T\xC2el\xC2e Uno' \
  "${mux[@]}" -mpegts_service_type digital_tv atsc.ts

ffmpeg "${common[@]}" "${tone[@]}" -map 0 \
  -c:a aac -b:a 64k -metadata:s:a:0 language=ita \
  -metadata service_name='Radio Tre' \
  "${mux[@]}" -mpegts_service_type advanced_codec_digital_radio radio.ts

for capture in hd uhd atsc radio; do
  ffprobe -v error -show_programs -show_entries \
    stream=index,id,codec_name,codec_tag_string:stream_tags=language "$capture.ts" > "$capture.txt"
done
