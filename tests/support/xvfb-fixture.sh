#!/usr/bin/env bash
# Starts or stops the virtual X server the display tests run on (a CTest fixture), with a
# session bus of its own (scripts/session-bus.sh) so that no GTK program starts one through X11.
#   xvfb-fixture.sh start <folder> [openbox]   writes <folder>/display (":N"), <folder>/pid,
#                                              <folder>/bus-address and <folder>/bus-pid; with
#                                              openbox, that window manager runs on it too (its
#                                              pid in <folder>/wm-pid)
#   xvfb-fixture.sh stop <folder>              ends the window manager, the server and the bus
#                                              by pid; fails when a process of the tests on the
#                                              display is left (naming and ending it) or one of
#                                              them had dbus-launch start a bus for the display
# Without openbox no window manager runs on it. The programs' output goes nowhere (openbox's to
# <folder>/openbox.log, the bus's to <folder>/bus.log), so CTest does not wait for them after
# the start step ends.
set -euo pipefail
action=$1
folder=$2
wm=${3:-}
root=$(cd "$(dirname "$0")/../.." && pwd)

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
    rm -f "$folder/display" "$folder/pid" "$folder/ready" "$folder/wm-pid" "$folder/bus-pid" \
      "$folder/bus-address"
    mkfifo "$folder/ready"
    setsid "$root/scripts/session-bus.sh" "$folder" >"$folder/ready" 2>"$folder/bus.log" \
      </dev/null &
    echo $! >"$folder/bus-pid"
    address=""
    read -r -t 30 address <"$folder/ready" || true
    rm -f "$folder/ready"
    if [ -z "$address" ]; then
      echo "the session bus did not start within 30 s: $(cat "$folder/bus.log")" >&2
      end_pid "$folder/bus-pid"
      exit 1
    fi
    echo "$address" >"$folder/bus-address"
    mkfifo "$folder/ready"
    # Suites come and go on it one after the other: without -noreset the server resets each time
    # its last client leaves, and a suite opening the display during that reset can fail to.
    setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -br -nolisten tcp -noreset \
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
      end_pid "$folder/bus-pid"
      exit 1
    fi
    echo ":$number" >"$folder/display"
    if [ "$wm" = openbox ]; then
      # Openbox runs its start-up command once it manages the screen: that is its signal.
      mkfifo "$folder/ready"
      DISPLAY=":$number" DBUS_SESSION_BUS_ADDRESS="$address" setsid openbox --sm-disable \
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
        end_pid "$folder/bus-pid"
        exit 1
      fi
    fi
    ;;
  stop)
    # What the tests on the display started carries its display file in its environment: none
    # of it may outlive them. Nor may one of them have had dbus-launch start a bus for the
    # display, which notes it in HOME.
    status=0
    left=$(grep -lzxF "MORVANE_TEST_DISPLAY_FILE=$folder/display" /proc/[0-9]*/environ \
      2>/dev/null | cut -d/ -f3 || true)
    if [ -n "$left" ]; then
      echo "processes of the tests on the display are left (now ended):" >&2
      for pid in $left; do
        echo "  $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
      done
      # shellcheck disable=SC2086 # one pid a word
      kill $left 2>/dev/null || true
      status=1
    fi
    number=$(tr -d ':' 2>/dev/null <"$folder/display" || true)
    if [ -n "$number" ] && [ -d "${HOME:-/nonexistent}/.dbus/session-bus" ]; then
      noted=$(find "$HOME/.dbus/session-bus" -name "*-$number" -newer "$folder/bus-address" \
        2>/dev/null || true)
      if [ -n "$noted" ]; then
        echo "a bus was started through X11 for the display: $noted" >&2
        status=1
      fi
    fi
    end_pid "$folder/wm-pid"
    end_pid "$folder/pid"
    end_pid "$folder/bus-pid"
    exit "$status"
    ;;
  *)
    echo "usage: $0 start <folder> [openbox] | stop <folder>" >&2
    exit 2
    ;;
esac
