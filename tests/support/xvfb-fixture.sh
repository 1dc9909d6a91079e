#!/usr/bin/env bash
# Starts or stops the virtual X server the display tests run on (a CTest fixture).
#   xvfb-fixture.sh start <folder>   writes <folder>/display (":N") and <folder>/pid
#   xvfb-fixture.sh stop <folder>    ends that server by its pid
# No window manager runs on it. The server's output goes nowhere, so CTest does not wait for
# it after the start step ends.
set -euo pipefail
action=$1
folder=$2
case "$action" in
  start)
    mkdir -p "$folder"
    rm -f "$folder/display" "$folder/pid" "$folder/ready"
    mkfifo "$folder/ready"
    setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp \
      3>"$folder/ready" </dev/null >/dev/null 2>&1 &
    echo $! >"$folder/pid"
    # -displayfd writes the display's number once the server accepts clients; a server that
    # ends first closes the pipe instead.
    number=""
    read -r -t 10 number <"$folder/ready" || true
    rm -f "$folder/ready"
    if [ -z "$number" ]; then
      echo "Xvfb reported no display within 10 s" >&2
      kill "$(cat "$folder/pid")" 2>/dev/null || true
      exit 1
    fi
    echo ":$number" >"$folder/display"
    ;;
  stop)
    [ -f "$folder/pid" ] || exit 0
    pid=$(cat "$folder/pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 200); do
      kill -0 "$pid" 2>/dev/null || { rm -f "$folder/pid"; exit 0; }
      sleep 0.05
    done
    kill -9 "$pid" 2>/dev/null || true
    ;;
  *)
    echo "usage: $0 start|stop <folder>" >&2
    exit 2
    ;;
esac
