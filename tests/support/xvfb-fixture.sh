#!/usr/bin/env bash
# Starts or stops the virtual X server the display tests run on (a CTest fixture).
#   xvfb-fixture.sh start <folder> [openbox]   writes <folder>/display (":N") and <folder>/pid;
#                                              with openbox, that window manager runs on it too
#                                              (its pid in <folder>/wm-pid)
#   xvfb-fixture.sh stop <folder>              ends the window manager and the server by pid
# Without openbox no window manager runs on it. The programs' output goes nowhere (openbox's to
# <folder>/openbox.log), so CTest does not wait for them after the start step ends.
set -euo pipefail
action=$1
folder=$2
wm=${3:-}

# Ends the process whose pid the file holds, within 10 s, and removes the file.
end_pid() {
  [ -f "$1" ] || return 0
  local pid
  pid=$(cat "$1")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || { rm -f "$1"; return 0; }
    sleep 0.05
  done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$1"
}

case "$action" in
  start)
    mkdir -p "$folder"
    rm -f "$folder/display" "$folder/pid" "$folder/ready" "$folder/wm-pid"
    mkfifo "$folder/ready"
    setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -br -nolisten tcp \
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
    if [ "$wm" = openbox ]; then
      # Openbox runs its start-up command once it manages the screen: that is its signal.
      mkfifo "$folder/ready"
      DISPLAY=":$number" setsid openbox --sm-disable \
        --startup "sh -c 'echo up >\"$folder/ready\"'" \
        </dev/null >"$folder/openbox.log" 2>&1 &
      echo $! >"$folder/wm-pid"
      # Opened for reading and writing, the pipe does not wait for a writer that may never come.
      managing=""
      read -r -t 10 managing <>"$folder/ready" || true
      rm -f "$folder/ready"
      if [ -z "$managing" ]; then
        echo "openbox did not start within 10 s" >&2
        end_pid "$folder/wm-pid"
        end_pid "$folder/pid"
        exit 1
      fi
    fi
    ;;
  stop)
    end_pid "$folder/wm-pid"
    end_pid "$folder/pid"
    ;;
  *)
    echo "usage: $0 start <folder> [openbox] | stop <folder>" >&2
    exit 2
    ;;
esac
