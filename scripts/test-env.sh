#!/usr/bin/env bash
# Runs a command the way the tests need it: an X server (Xvfb when there is no
# display), a sound server with a null sink (when none answers), and a private
# network namespace whose loopback carries multicast, so that nothing reaches a
# real network; the alarm log goes to a folder of the run's own. What it
# starts it ends when the command has ended.
set -euo pipefail
if [ -z "${QUOVANEL_IN_NETNS:-}" ]; then
  xvfb_pid= pulse_pid= runtime= xvfblog= state=
  # Ends the servers this run started, and waits for them to be gone.
  end_servers() {
    if [ -n "$xvfb_pid" ]; then
      kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb ended early:"; cat "$xvfblog"; }
      kill "$xvfb_pid" 2>/dev/null || true
      wait "$xvfb_pid" 2>/dev/null || true
    fi
    if [ -n "$pulse_pid" ]; then
      kill "$pulse_pid" 2>/dev/null || true
      wait "$pulse_pid" 2>/dev/null || true
    fi
    [ -z "$runtime" ] || rm -rf "$runtime"
    [ -z "$xvfblog" ] || rm -f "$xvfblog"
    [ -z "$state" ] || rm -rf "$state"
  }
  trap end_servers EXIT
  # The alarm log of every player the run starts goes to a folder of its own.
  state=$(mktemp -d "${TMPDIR:-/tmp}/quovanel-state.XXXXXX")
  export XDG_STATE_HOME=$state
  if [ -z "${DISPLAY:-}" ]; then
    # A display number given explicitly, whose lock file is free: a server
    # that picks its own number takes no lock first and, from inside a private
    # network namespace, could take over the socket of a server outside.
    xvfblog=$(mktemp "${TMPDIR:-/tmp}/quovanel-xvfb.XXXXXX")
    for number in $(seq 100 199); do
      [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
      Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp >"$xvfblog" 2>&1 &
      xvfb_pid=$!
      for _ in $(seq 100); do
        [ -e "/tmp/.X11-unix/X$number" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
      done
      if kill -0 "$xvfb_pid" 2>/dev/null; then export DISPLAY=:$number; break; fi
      xvfb_pid=
    done
    [ -n "$xvfb_pid" ] || { echo "no X server could be started" >&2; exit 1; }
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  fi
  if ! pactl info >/dev/null 2>&1; then
    # A sound server of this run's own, in a runtime folder of its own: it is
    # not daemonized, so that it can be ended with the run, and no other run
    # finds it (nor ends it under this one).
    runtime=$(mktemp -d "${TMPDIR:-/tmp}/quovanel-runtime.XXXXXX")
    export XDG_RUNTIME_DIR=$runtime
    pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
      --load="module-native-protocol-unix" \
      --load="module-null-sink sink_name=quovanel_null" \
      --load="module-always-sink" >"$runtime/pulse.log" 2>&1 &
    pulse_pid=$!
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
