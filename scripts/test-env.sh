#!/usr/bin/env bash
# Runs a command the way the tests need it: an X server (Xvfb when there is no
# display), a sound server with a null sink, and a private network namespace
# whose loopback carries multicast, so that nothing reaches a real network.
set -euo pipefail
if [ -z "${QUOVANEL_IN_NETNS:-}" ]; then
  if [ -z "${DISPLAY:-}" ]; then
    # Xvfb picks a free display itself and writes its number to the pipe.
    displayfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" >/tmp/quovanel-xvfb.log 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$displayfile"' EXIT
    for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
    export DISPLAY=:$(head -n1 "$displayfile")
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  fi
  if ! pactl info >/dev/null 2>&1; then
    export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/quovanel-runtime-$(id -u)}
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n \
      --load="module-native-protocol-unix" \
      --load="module-null-sink sink_name=quovanel_null" \
      --load="module-always-sink" >/tmp/quovanel-pulse.log 2>&1 || true
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl set-default-sink quovanel_null >/dev/null 2>&1 || true
  fi
  export QUOVANEL_IN_NETNS=1
  status=0
  if [ "$(id -u)" -eq 0 ]; then netns=(unshare -n); else netns=(unshare -r -n); fi
  "${netns[@]}" "$0" "$@" || status=$?
  exit $status
fi
ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo 2>/dev/null || true
exec "$@"
