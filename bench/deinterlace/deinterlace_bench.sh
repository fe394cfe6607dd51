#!/usr/bin/env bash
# Deinterlacing methods side by side, quality and cost, for the video
# renderer's choice (docs/performance.md):
#     bench/deinterlace/deinterlace_bench.sh [RUNS]
# The source is 16 s of a 50 Hz progressive test picture (ffmpeg's testsrc2:
# moving objects, fine detail) with a still caption, interlaced by weaving
# pairs of frames (top field first), as a 50 Hz camera gives 576i. Quality: the
# PSNR of each method's 25 pictures a second, scaled (bilinear) to a cell's
# picture (500x375) and to a maximised window's (1344x1008), against the
# source frame of the top field's moment scaled the same way. Cost: CPU
# milliseconds per 720x576 picture of a GStreamer pipeline that only
# deinterlaces (raw I420 in, fakesink), median of RUNS runs (default 5),
# beside the same pipeline with no deinterlacer.
set -euo pipefail
runs=${1:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ff="ffmpeg -hide_banner -loglevel error -nostdin -y"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
$ff -f lavfi -i "testsrc2=s=720x576:r=50,drawtext=fontfile=$font:text='Still caption 0123':fontsize=22:x=40:y=500:fontcolor=white" \
    -t 16 -pix_fmt yuv420p -c:v rawvideo -f nut source.nut
$ff -i source.nut -vf "tinterlace=mode=interleave_top,setfield=tff" -f rawvideo -pix_fmt yuv420p woven.yuv
frames=$(($(stat -c %s woven.yuv) / 622080))
raw="-f rawvideo -pix_fmt yuv420p -s 720x576 -r 25"
sizes="500x375 1344x1008"
for size in $sizes; do
    $ff -i source.nut -vf "select='not(mod(n\,2))',setpts=N/25/TB,scale=$size:flags=bilinear" -c:v rawvideo -f nut "ref_$size.nut"
done

psnr() {  # FILE.yuv SIZE: average PSNR against the reference
    ffmpeg -hide_banner -nostdin $raw -i "$1" -i "ref_$2.nut" -lavfi "[0]scale=$2:flags=bilinear[a];[a][1]psnr" -f null - 2>&1 |
        grep -o 'average:[0-9.]*' | cut -d: -f2
}

gst_input="filesrc location=woven.yuv blocksize=622080 ! rawvideoparse width=720 height=576 format=i420 framerate=25/1 interlaced=true top-field-first=true"
cost() {  # ELEMENT...: median CPU ms per picture
    for _ in $(seq "$runs"); do
        /usr/bin/time -f "%U %S" gst-launch-1.0 -q $gst_input ! "$@" ! fakesink sync=false 2>&1 >/dev/null | tail -1
    done | awk -v n="$frames" '{print ($1 + $2) * 1000 / n}' | sort -n | awk '{a[NR] = $1} END {printf "%.3f", a[int((NR + 1) / 2)]}'
}

printf "%-34s %10s %10s %12s\n" method "PSNR cell" "PSNR max" "ms/picture"
# ffmpeg's filters, quality only (their GStreamer counterparts are costed below).
for m in "woven (none):null" "one field (top), scaled:field=top,scale=720x576:flags=bilinear" \
    "ffmpeg yadif:yadif=0:0:0" "ffmpeg bwdif:bwdif=0:0:0"; do
    name=${m%%:*}
    $ff $raw -i woven.yuv -vf "${m#*:}" -f rawvideo -pix_fmt yuv420p out.yuv
    printf "%-34s %10s %10s %12s\n" "$name" "$(psnr out.yuv 500x375)" "$(psnr out.yuv 1344x1008)" "-"
done
printf "%-34s %10s %10s %12s\n" "no deinterlacer (pipeline alone)" "-" "-" "$(cost identity)"
for method in linear greedyl vfir greedyh yadif; do
    element="deinterlace mode=interlaced fields=top method=$method"
    gst-launch-1.0 -q $gst_input ! $element ! video/x-raw,format=I420 ! filesink location=out.yuv
    printf "%-34s %10s %10s %12s\n" "deinterlace method=$method" "$(psnr out.yuv 500x375)" "$(psnr out.yuv 1344x1008)" \
        "$(cost $element)"
done
