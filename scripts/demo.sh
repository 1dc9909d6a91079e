#!/usr/bin/env bash
# The demo a new user runs: the installer installs a published game's first version, the
# launcher it starts updates the game to the second and starts it, and the uninstaller removes
# the installation again. Everything runs in a fresh work folder that stands in for HOME;
# nothing outside it changes. See README, "Run".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  cat <<'TEXT'
Usage: scripts/demo.sh [--headless] [--keep] [--build-dir DIR] [--pause SECONDS] [--help]
  --headless       no windows, even where a display opens
  --keep           keep the work folder (programs, logs, what the uninstaller left)
  --build-dir DIR  use the programs of a built tree instead of a release build
  --pause SECONDS  on a display, how long each window shows before the scripted click or
                   answer (default 1.5, at most 10; none when headless)
TEXT
}

headless=0
keep=0
build_dir=""
pause=1.5
while [ $# -gt 0 ]; do
  case "$1" in
    --headless) headless=1 ;;
    --keep) keep=1 ;;
    --build-dir)
      [ $# -ge 2 ] || { echo "demo: --build-dir needs a folder" >&2; exit 1; }
      build_dir=$2
      shift ;;
    --pause)
      [ $# -ge 2 ] || { echo "demo: --pause needs seconds" >&2; exit 1; }
      pause=$2
      shift ;;
    --help) usage; exit 0 ;;
    *) echo "demo: unknown option $1" >&2; usage >&2; exit 1 ;;
  esac
  shift
done
# Milliseconds, for the scripted input.
if [[ ! "$pause" =~ ^[0-9]+(\.[0-9]{1,3})?$ ]] ||
  ! pause_ms=$(awk -v s="$pause" 'BEGIN { ms = int(s * 1000 + 0.5); if (ms > 10000) exit 1; print ms }'); then
  echo "demo: --pause takes seconds from 0 to 10, e.g. 1.5, not \"$pause\"" >&2
  exit 1
fi

step_name=""
step_log=""
step_started=0
run_started=$(date +%s%N)
timings=()

# Seconds, to a tenth, since a time of date +%s%N.
seconds_since() {
  local ms=$(( ($(date +%s%N) - $1) / 1000000 ))
  printf '%d.%d' $(( ms / 1000 )) $(( ms % 1000 / 100 ))
}
end_step() {
  [ -n "$step_name" ] && timings+=("$(printf '%7s s  %s' "$(seconds_since "$step_started")" "$step_name")")
  return 0
}
step() {
  end_step
  step_name=$1
  step_log=""
  step_started=$(date +%s%N)
  echo "demo: [$step_name]"
}
fail() {
  echo "demo: FAILED in step \"$step_name\": $*" >&2
  if [ -n "$step_log" ] && [ -s "$step_log" ]; then
    echo "demo: last lines of $step_log:" >&2
    # The programs' logs are GBK text; the tools' (game-update, the publisher) are UTF-8.
    local last
    last=$(tail -n 25 "$step_log")
    if iconv -f UTF-8 -t UTF-8 <<<"$last" >/dev/null 2>&1; then
      echo "$last" >&2
    else
      iconv -f GB18030 -t UTF-8 -c <<<"$last" >&2 || true
    fi
  fi
  exit 1
}
need_tool() {
  command -v "$1" >/dev/null 2>&1 || fail "the tool \"$1\" is missing (scripts/install-deps.sh installs it)"
}
# Waits up to $1 seconds for the command to succeed.
wait_for() {
  local bound=$1
  shift
  local deadline=$(( $(date +%s) + bound ))
  until "$@"; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
# A sanitizer report in a log fails the step it belongs to.
check_sanitizers() {
  local log
  for log in "$@"; do
    [ -f "$log" ] || continue
    if grep -qE "ERROR: (Address|Leak|Thread)Sanitizer|runtime error:" "$log"; then
      step_log=$log
      fail "a sanitizer report in $log"
    fi
  done
}

# ---------------------------------------------------------------------------------------------
if [ -z "$build_dir" ]; then
  step "packages"
  "$root/scripts/install-deps.sh" || fail "the Debian packages could not be installed"
fi

# ---------------------------------------------------------------------------------------------
step "port"
# Before the build, so that a busy port fails the run at once.
need_tool python3
# Row 1 of the launcher's configuration table names the server and its folders.
row_ResourceUrl="" row_VersionPath="" row_VersionNo="" row_VersionList="" row_VersionFile=""
row_GamePath="" row_TorrentsPath="" row_DownModeUseP2P="" row_LocalPath="" row_ExeName=""
eval "$(python3 - "$root/skins/Playgate/config.csv" <<'PY'
import csv, shlex, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
header = next(i for i, line in enumerate(lines) if line.startswith("id,"))
names = next(csv.reader([lines[header]]))
row = next(r for r in csv.reader(lines[header + 1:]) if r and r[0] == "1")
for name in ("ResourceUrl", "VersionPath", "VersionNo", "VersionList", "VersionFile", "GamePath",
             "TorrentsPath", "DownModeUseP2P", "LocalPath", "ExeName"):
    print("row_%s=%s" % (name, shlex.quote(row[names.index(name)])))
PY
)"
[ "$row_DownModeUseP2P" = 0 ] || fail "row 1 must download over HTTP (DownModeUseP2P 0)"
port=${row_ResourceUrl##*:}
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  fail "the loopback port $port is busy: end the program that listens there"
fi

# ---------------------------------------------------------------------------------------------
step "build"
if [ -n "$build_dir" ]; then
  bin=$(cd "$build_dir" 2>/dev/null && pwd) || fail "no build folder $build_dir"
else
  (cd "$root" && cmake --preset release >/dev/null &&
    cmake --build --preset release -j4 --target Outfitter demo-publisher game-update demo-game) ||
    fail "the release build failed"
  bin=$root/build/release
fi
installer=$bin/OutfitterDui/Outfitter
publisher_exe=$bin/tools/demo-publisher
updater_exe=$bin/tools/game-update
game_exe=$bin/tools/demo-game
for program in "$installer" "$publisher_exe" "$updater_exe" "$game_exe"; do
  [ -x "$program" ] || fail "$program is not built"
done
for tool in 7zz python3 iconv df; do need_tool "$tool"; done

# ---------------------------------------------------------------------------------------------
step "work folder"
old_home=$HOME
export XAUTHORITY=${XAUTHORITY:-$old_home/.Xauthority}
# What the demo must leave as it was: the real HOME and its XDG folders (their entries by type
# and name, as a shell or other programs keep writing their own files there), and whole the
# folders our programs write to (desktop, menus, autostart, registry store, cookies).
real_config=${XDG_CONFIG_HOME:-$old_home/.config}
real_data=${XDG_DATA_HOME:-$old_home/.local/share}
real_top=("$old_home" "$real_config" "$real_data" "${XDG_CACHE_HOME:-$old_home/.cache}"
  "${XDG_STATE_HOME:-$old_home/.local/state}")
real_ours=("$old_home/Desktop" "$real_data/applications" "$real_config/autostart"
  "$real_config/Morvane" "$real_data/Morvane")
home_listing() {
  local folder
  {
    for folder in "${real_top[@]}"; do
      [ -d "$folder" ] || continue
      find "$folder" -mindepth 1 -maxdepth 1 -printf '%y %p\n'
    done
    for folder in "${real_ours[@]}"; do
      [ -d "$folder" ] || continue
      find "$folder" -mindepth 1 \( -type d -printf '%y %p\n' \) -o -printf '%y %s %T@ %p\n'
    done
  } 2>/dev/null | sort
}
listing_before=$(home_listing)
work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-demo.XXXXXX")
publisher_pid=""
bus_pid=""
# The processes whose executable matches the pattern (a shell pattern; * matches /).
pids_running() {
  find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$1" -printf '%h\n' 2>/dev/null |
    sed 's|^/proc/||'
}
# Every process started from the work folder but those named ("pid: command line" a line): its
# executable, working folder or an argument in the work folder, or the work HOME in its
# environment. Whatever a program starts carries that HOME, daemons included.
work_processes() {
  # Run with the real HOME, so that it does not find itself.
  env HOME="$old_home" python3 - "$work" "$work/home" "$@" <<'PY'
import os, sys
work = os.fsencode(sys.argv[1])
home = b"HOME=" + os.fsencode(sys.argv[2])
spared = {os.getpid(), os.getppid(), *(int(pid) for pid in sys.argv[3:] if pid)}
def inside(path):
    return path == work or path.startswith(work + b"/")
for entry in sorted(os.listdir("/proc"), key=lambda e: int(e) if e.isdigit() else 0):
    if not entry.isdigit() or int(entry) in spared:
        continue
    base = b"/proc/" + entry.encode()
    try:
        with open(base + b"/cmdline", "rb") as f:
            arguments = f.read().split(b"\0")
        with open(base + b"/environ", "rb") as f:
            environment = f.read().split(b"\0")
    except OSError:
        continue  # gone meanwhile, or another user's
    links = []
    for name in (b"/exe", b"/cwd"):
        try:
            links.append(os.readlink(base + name))
        except OSError:
            pass
    if (any(inside(link) for link in links) or home in environment or
            any(argument == work or work + b"/" in argument for argument in arguments)):
        print("%s: %s" % (entry, b" ".join(arguments).decode("utf-8", "replace").strip()))
PY
}
work_idle() { [ -z "$(work_processes "$bus_pid")" ]; }
# Ends the programs' session bus; false when it is still there after 10 s.
end_bus() {
  [ -n "$bus_pid" ] || return 0
  kill -TERM "$bus_pid" 2>/dev/null
  wait_for 10 bash -c "! kill -0 $bus_pid 2>/dev/null" || return 1
  wait "$bus_pid" 2>/dev/null
  bus_pid=""
}
cleanup() {
  local status=$?
  set +e
  # Every process started from the work folder (the launcher, the game, whatever they
  # started), then the session bus and the server.
  local pid
  for pid in $(work_processes "$bus_pid" | cut -d: -f1); do kill -TERM "$pid" 2>/dev/null; done
  wait_for 10 work_idle
  end_bus
  [ -n "$publisher_pid" ] && kill -TERM "$publisher_pid" 2>/dev/null && wait "$publisher_pid" 2>/dev/null
  if [ "$keep" = 1 ]; then
    echo "demo: the work folder stays: $work"
  else
    rm -rf "$work"
  fi
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share \
  XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" \
  "$HOME/Desktop" "$work/logs"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# The programs' own session bus in the work folder, ended with the demo (scripts/session-bus.sh
# says why); with no accessibility bus on it, GTK is told not to look for one.
need_tool dbus-daemon
bus_log=$work/logs/session-bus.log
"$root/scripts/session-bus.sh" "$XDG_RUNTIME_DIR" </dev/null >"$work/session-bus.address" \
  2>"$bus_log" &
bus_pid=$!
bus_up() { [ -s "$work/session-bus.address" ] || ! kill -0 "$bus_pid" 2>/dev/null; }
wait_for 30 bus_up || true
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/session-bus.address")
if [ -z "$DBUS_SESSION_BUS_ADDRESS" ]; then
  step_log=$bus_log
  fail "the session bus did not start in $XDG_RUNTIME_DIR"
fi
export DBUS_SESSION_BUS_ADDRESS NO_AT_BRIDGE=1
if [ "$headless" = 1 ]; then
  echo "demo: headless (--headless)"
elif [ -z "${DISPLAY:-}" ]; then
  headless=1
  echo "demo: headless: no display"
elif ! xdpyinfo >/dev/null 2>&1; then
  headless=1
  echo "demo: headless: the display $DISPLAY does not open"
else
  echo "demo: windows on the display $DISPLAY"
fi
if [ "$headless" = 1 ]; then
  # Nothing may show on a display the run was told not to use (the game maps no window), nor
  # play: the launcher's music goes to the silent output.
  export MORVANE_HEADLESS=1 SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  unset DISPLAY WAYLAND_DISPLAY
fi
echo "demo: work folder $work"

# ---------------------------------------------------------------------------------------------
step "demo game"
version1=1.0.0.1
version2=1.0.0.2
launcher_version=$(sed -n 's/^VerNo=//p' "$root/skins/Playgate/optSetTemp.ini" | tr -d '\r')
python3 - "$work/tone.wav" <<'PY'
import math, struct, sys, wave
rate = 22050
with wave.open(sys.argv[1], "wb") as tone:
    tone.setnchannels(1)
    tone.setsampwidth(2)
    tone.setframerate(rate)
    tone.writeframes(b"".join(struct.pack("<h", int(6000 * math.sin(2 * math.pi * 440 * i / rate)))
                              for i in range(2 * rate)))
PY
mkdir -p "$work/www/web"
cp "$root"/skins/Playgate/startpage/* "$work/www/web/"

# ---------------------------------------------------------------------------------------------
step "publisher"
step_log=$work/logs/publisher.log
# On a display the update's files come slowly enough that it (its added map is as large as
# the game's data) is seen in the launcher's main window after the splash; headless, a small
# game keeps the run short.
megabytes=1
rate=0
if [ "$headless" = 0 ]; then
  megabytes=8
  rate=1024
fi
"$publisher_exe" --config "$root/skins/Playgate/config.csv" --row 1 --www "$work/www" \
  --launcher-version "$launcher_version" --game-version "$version1" --next-version "$version2" \
  --game-exe "$game_exe" --music "$work/tone.wav" --megabytes "$megabytes" --rate "$rate" \
  >"$step_log" 2>&1 &
publisher_pid=$!
publisher_up() { grep -q "^serving" "$step_log" || ! kill -0 "$publisher_pid" 2>/dev/null; }
wait_for 30 publisher_up || true
grep -q "^serving" "$step_log" || fail "the publisher did not start (is the port $port taken meanwhile?)"
echo "demo: version $version1 published on $row_ResourceUrl"

# ---------------------------------------------------------------------------------------------
step "installer package"
stage=$work/stage
step_log=$work/logs/game-update.log
game_bytes=$(python3 -c "import urllib.request,sys; print(int(urllib.request.urlopen(sys.argv[1]).read()))" \
  "$row_ResourceUrl/$row_VersionPath/VersionSize.txt")
free=$(df --output=avail -B1 "$work" | tail -n 1 | tr -d ' ')
needed=$(( game_bytes * 2 + (1 << 30) ))
[ "$free" -gt "$needed" ] ||
  fail "too little free space in $work: $(( free >> 20 )) MiB, the demo needs $(( needed >> 20 )) MiB"
"$updater_exe" --root "$row_ResourceUrl" --game-folder "$stage" --operation 2 \
  --VersionPath "$row_VersionPath" --VersionNo "$row_VersionNo" --VersionList "$row_VersionList" \
  --VersionFile "$row_VersionFile" --GamePath "$row_GamePath" --TorrentsPath "$row_TorrentsPath" \
  --DownModeUseP2P 0 >"$step_log" 2>&1 || fail "game-update ended with status $?"
check_sanitizers "$step_log"
mkdir -p "$work/installer"
step_log=$work/logs/7zz.log
(cd "$stage" && 7zz a -bd -mx1 "$work/installer/Morvan_Game_demo.7z" -- * >"$step_log" 2>&1) ||
  fail "7zz could not pack the game"
cp "$installer" "$work/installer/Outfitter_demo"
kill -USR1 "$publisher_pid"
step_log=$work/logs/publisher.log
wait_for 10 grep -q "^published $version2" "$step_log" || fail "version $version2 was not published"
echo "demo: Outfitter_demo with version $version1; version $version2 now published"

# ---------------------------------------------------------------------------------------------
step "install"
sed "s/@VERSION@/$version2/" "$root/tools/demo/ui-script.txt" >"$work/ui-script.txt"
export MORVANE_UI_SCRIPT=$work/ui-script.txt
# On a display each window shows a while before the script clicks in it, so it can be followed.
if [ "$headless" = 0 ]; then
  export MORVANE_UI_SCRIPT_PAUSE_MS=$pause_ms
else
  unset MORVANE_UI_SCRIPT_PAUSE_MS
fi
# A sanitizer build reports what the desktop libraries keep to the end; only our leaks count.
export LSAN_OPTIONS="suppressions=$root/tools/demo/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
record=$work/record
mkdir -p "$record"
export TEST_GAME_RECORD=$record
if [ "$headless" = 1 ]; then
  export TEST_GAME_LIFE_MS=100
else
  export TEST_GAME_WINDOW_MS=500
fi
install_folder=$HOME/Morvane
game=$install_folder/$row_LocalPath
registry=$XDG_CONFIG_HOME/Morvane/registry/HKEY_CURRENT_USER.reg
# The game's display preferences as a player who chose a window of 800 x 450 left them (the
# registry store's text form), so the launcher places the game's window small in the middle
# of the screen; a first start without them maximises it.
mkdir -p "$(dirname "$registry")"
cat >"$registry" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Game\Game]
"Screenmanager Resolution Width Default_h680557497"=dword:00000320
"Screenmanager Resolution Height Default_h1380706816"=dword:000001c2
"ResolutionWith_h2112808937"=dword:00000320
"ResolutionHeight_h1843629172"=dword:000001c2
"Screenmanager Resolution Width_h182942802"=dword:00000320
"Screenmanager Resolution Height_h2627697771"=dword:000001c2
"IsMaxWindows_h1962149684"=dword:00000000
"ResolutionFullMode_h1920726235"=dword:00000000
"Screenmanager Fullscreen mode_h3630240806"=dword:00000003
"Screenmanager Fullscreen mode Default_h401710285"=dword:00000002
"Screenmanager Resolution Use Native_h1405027254"=dword:00000001
"Screenmanager Resolution Use Native Default_h1405981789"=dword:00000001
REG
# The launcher the installer starts keeps the installer's output: its script and sanitizer
# lines land here too.
installer_log=$work/logs/installer.log
step_log=$installer_log
set +e
(cd "$work/installer" && exec ./Outfitter_demo) >"$installer_log" 2>&1 &
installer_pid=$!
wait_for 180 bash -c "! kill -0 $installer_pid 2>/dev/null" || fail "the installer did not end within 180 s"
wait "$installer_pid"
status=$?
set -e
check_sanitizers "$installer_log"
grep -q "^ui script: Outfitter_demo" "$installer_log" && fail "the installer's script did not run whole"
[ "$status" = 0 ] || fail "the installer ended with status $status"
[ -x "$install_folder/Playgate.exe" ] || fail "no launcher in $install_folder"
# The launcher may be updating it already: which version is there is checked at the end.
[ -f "$game/data/version.txt" ] || fail "no game in $game"
# The channel code is the middle of three 64-byte fields, kept hex-encoded with a check byte.
channel=$(sed -n 's/^code=//p' "$install_folder/Resources/OptSet.ini" | tr -d '\r' |
  python3 -c "import sys; print(bytes.fromhex(sys.stdin.read().strip()[:384])[64:128].rstrip(b'\0').decode('latin-1'))" 2>/dev/null) ||
  true
[ "$channel" = demo ] || fail "OptSet.ini holds the channel code \"$channel\", not \"demo\""
for line in '"InstallLocation"="D:\\Morvane"' \
  '"UninstallString"="\"D:\\Morvane\\uninstall\\uninstall.exe\""' '"DisplayName"="Morvane"'; do
  grep -qxF "$line" "$registry" 2>/dev/null || fail "no $line in the uninstall entry of $registry"
done
[ -x "$install_folder/uninstall/uninstall.exe" ] || fail "no uninstaller in $install_folder/uninstall"
# The desktop, menu and autostart entries, each starting the installed launcher and showing
# its icon, and the uninstaller's menu entry beside the launcher's.
desktop_files=$(find "$HOME" -name '*.desktop' | sort)
check_entry() {  # <entry pattern> <program>
  local entry
  entry=$(compgen -G "$1" | head -n 1) || fail "no $1"
  grep -qxF "Exec=\"$2\"" "$entry" || fail "$entry does not start $2"
  grep -qxF "Icon=$install_folder/Playgate.png" "$entry" || fail "$entry shows no launcher icon"
}
for wanted in "$HOME/Desktop/Morvane.desktop" "$XDG_CONFIG_HOME/autostart/Morvane.desktop" \
  "$XDG_DATA_HOME/applications/*/Morvane/Morvane.desktop"; do
  check_entry "$wanted" "$install_folder/Playgate.exe"
done
check_entry "$XDG_DATA_HOME/applications/*/Morvane/卸载Morvane.desktop" \
  "$install_folder/uninstall/uninstall.exe"
[ -s "$install_folder/Playgate.png" ] || fail "no launcher icon in $install_folder"
[ "$(wc -l <<<"$desktop_files")" = 4 ] || fail "4 .desktop files expected in the work folder: $desktop_files"
echo "demo: installed in $install_folder"

# ---------------------------------------------------------------------------------------------
step "update and game start"
launcher_pid() {
  local pids
  pids=$(pids_running "$install_folder/Playgate.exe")
  [ -n "$pids" ] && echo "$pids"
}
# The launcher's own log of this run (GBK text).
launcher_log() {
  find "$install_folder/Log" -name 'Playgate_*.log' -printf '%T@ %p\n' 2>/dev/null | sort -n |
    tail -n 1 | cut -d' ' -f2-
}
deadline=$(( $(date +%s) + 240 ))
until [ -f "$record/ready" ]; do
  # The log holds GBK text: -a, so that grep shows the line rather than "binary file".
  if grep -aq "^ui script: Playgate" "$installer_log"; then
    step_log=$installer_log
    fail "the launcher's script stopped: $(grep -a "^ui script: Playgate" "$installer_log" | head -n 1)"
  fi
  step_log=$(launcher_log)
  launcher_pid >/dev/null || fail "the launcher ended before the game started"
  [ "$(date +%s)" -lt "$deadline" ] || fail "the game did not start within 240 s"
  sleep 0.2
done
step_log=$(launcher_log)
check_sanitizers "$installer_log"

# ---------------------------------------------------------------------------------------------
step "summary"
# The update: one file changed, one added, one removed; the rest as version 1 left it.
[ "$(cat "$game/data/version.txt")" = "$version2" ] || fail "data/version.txt does not say $version2"
[ "$(stat -c %s "$game/Maps/bay.map" 2>/dev/null)" = $(( megabytes << 20 )) ] ||
  fail "the added file Maps/bay.map is missing or not $megabytes MiB"
[ ! -e "$game/Maps/reef.map" ] || fail "the removed file Maps/reef.map is still there"
for kept in "$row_ExeName.exe" Data/world.dat Data/readme.txt Maps/harbor.map; do
  [ -s "$game/$kept" ] || fail "$game/$kept is missing"
done
# The game's record: its arguments (the launcher's marker, no token), its folder, and the
# version the launcher handed it in its data files.
marker=$(sed -n 's/^MORVANE_LAUNCHER_MARKER:STRING=//p' "$bin/CMakeCache.txt" 2>/dev/null)
[ -n "$marker" ] || fail "no MORVANE_LAUNCHER_MARKER in $bin/CMakeCache.txt"
arguments=$(tr '\0' ' ' <"$record/argv")
[ "$arguments" = "-popupwindow --DerEzUdodAd=$marker " ] ||
  fail "the game was started with \"$arguments\", not \"-popupwindow --DerEzUdodAd=$marker\""
[ "$(cat "$record/cwd")" = "$game" ] || fail "the game started in $(cat "$record/cwd"), not $game"
[ "$(cat "$record/data/SV.data" 2>/dev/null)" = "$version2" ] ||
  fail "the game's SV.data names \"$(cat "$record/data/SV.data" 2>/dev/null)\", not $version2"
launch_version=$(python3 -c 'import json, sys
print(json.loads(open(sys.argv[1], "rb").read().decode("utf-8", "replace"))["VersionNum"])' \
  "$record/data/DI.data" 2>/dev/null) || true
[ "$launch_version" = "$version2" ] ||
  fail "the game's DI.data names version \"$launch_version\", not $version2"
echo "demo: install folder: $install_folder"
echo "demo: the update changed data/version.txt ($version1 -> $version2), added Maps/bay.map" \
  "($megabytes MiB), removed Maps/reef.map"
echo "demo: the game's record ($record): version $version2, arguments: ${arguments% }"
echo "demo: logs: $work/logs and $install_folder/Log (GBK text; kept with --keep)"
game_pids() { pids_running "$game/$row_ExeName.exe"; }
if [ "$headless" = 0 ]; then
  step "game window"
  # The launcher's watcher titles the game's window, places it as the display preferences say
  # and lifts its logo cover from it after 5 s. Its log is GBK text.
  step_log=$(launcher_log)
  placed=$(printf '正常 游戏窗体改变后位置' | iconv -f UTF-8 -t GBK)
  uncovered=$(printf '还原游戏窗体设置' | iconv -f UTF-8 -t GBK)
  wait_for 60 env LC_ALL=C grep -aqF "$uncovered" "$step_log" ||
    fail "the launcher did not show the game's window within 60 s"
  LC_ALL=C grep -aF "$placed" "$step_log" | grep -q "800 x 450" ||
    fail "the game's window was not placed as a window of 800 x 450"
  sleep "$pause"
  echo "demo: the game runs in its window of 800 x 450, titled \"Morvane\"; press Enter to go on" \
    "(or quit the launcher from its tray icon): the game and the launcher end and the" \
    "uninstaller runs"
  while launcher_pid >/dev/null; do
    status=0
    read -r -t 1 || status=$?
    # Enter, or the end of the input: nobody is left to press it.
    [ "$status" -gt 128 ] || break
  done
fi

# ---------------------------------------------------------------------------------------------
step "stop"
# The game, the launcher and the server end as a user's quit ends them; what they report then
# counts.
step_log=$installer_log
# shellcheck disable=SC2046 # one word each
kill -TERM $(game_pids) 2>/dev/null || true
for pids in $(launcher_pid); do kill -TERM "$pids" 2>/dev/null || true; done
stopped() { ! launcher_pid >/dev/null && [ -z "$(game_pids)" ]; }
wait_for 60 stopped || fail "the launcher or the game did not end within 60 s of SIGTERM"
check_sanitizers "$installer_log"
kill -TERM "$publisher_pid"
set +e
wait "$publisher_pid"
status=$?
set -e
publisher_pid=""
step_log=$work/logs/publisher.log
check_sanitizers "$step_log"
[ "$status" = 0 ] || fail "the publisher ended with status $status"

# ---------------------------------------------------------------------------------------------
step "uninstall"
# Started as its menu entry starts it: the uninstaller copies itself into a temporary folder,
# starts the copy ("Korvix_u.exe") and ends; the script drives the copy's window: confirm, then
# close the done screen.
uninstall_log=$work/logs/uninstall.log
step_log=$uninstall_log
copy=$XDG_DATA_HOME/Temp/~vesk.tmp/Korvix_u.exe
set +e
(cd "$HOME" && exec "$install_folder/uninstall/uninstall.exe") >"$uninstall_log" 2>&1
status=$?
set -e
[ "$status" = 0 ] || fail "the uninstaller's first start ended with status $status"
deadline=$(( $(date +%s) + 180 ))
while [ -n "$(pids_running "$copy")" ]; do
  if grep -aq "^ui script: Korvix_u" "$uninstall_log"; then
    fail "the uninstaller's script stopped: $(grep -a "^ui script: Korvix_u" "$uninstall_log" | head -n 1)"
  fi
  [ "$(date +%s)" -lt "$deadline" ] || fail "the uninstaller did not end within 180 s"
  sleep 0.2
done
check_sanitizers "$uninstall_log"
grep -aq "^ui script: Korvix_u" "$uninstall_log" && fail "the uninstaller's script did not run whole"
[ -n "$(compgen -G "$install_folder/Log/uninstall_*.log")" ] ||
  fail "the uninstaller wrote no log in $install_folder/Log"

# ---------------------------------------------------------------------------------------------
step "what still runs"
# Nothing started from the work folder outlives the demo: every program has ended, and so has
# whatever it started; then the session bus ends.
left=$(work_processes "$bus_pid")
[ -z "$left" ] || fail "processes started from the work folder still run:"$'\n'"$left"
end_bus || fail "the session bus did not end within 10 s of SIGTERM"
left=$(work_processes)
[ -z "$left" ] || fail "processes started from the work folder still run:"$'\n'"$left"

# ---------------------------------------------------------------------------------------------
step "what remains"
# Of the installation only what the uninstaller keeps by design may stay in the work HOME: the
# install folder with its "Log" folder holding the uninstaller's own two logs (open while it
# removes); its temporary copy and the installer's settings template in "Temp/~vesk.tmp"; the
# start page's cookie file (its cookies expired) and the folder holding it; the registry store,
# where the parents of the keys it deleted stay empty; and the desktop's own folders. The cache
# home holds only the desktop libraries' caches (shaders, fonts) and is not looked at.
kept_by_design=(
  Desktop .config .config/autostart .config/Morvane .config/Morvane/registry
  .config/Morvane/registry/HKEY_CURRENT_USER.reg .config/Morvane/registry/HKEY_CURRENT_USER.reg.lock
  .local .local/share .local/state .local/share/applications
  .local/share/Morvane .local/share/Morvane/webkit .local/share/Morvane/webkit/cookies.txt
  .local/share/Temp '.local/share/Temp/~vesk.tmp' '.local/share/Temp/~vesk.tmp/Korvix_u.exe'
  '.local/share/Temp/~vesk.tmp/Resources' '.local/share/Temp/~vesk.tmp/Resources/optSetTemp.ini'
  Morvane Morvane/Log 'Morvane/Log/uninstall_????????????.log'
  'Morvane/Log/uninstallError_????????????.log'
)
remains=$(cd "$HOME" && find . -mindepth 1 -path ./.cache -prune -o -printf '%P\n' | sort)
unexpected=""
while IFS= read -r entry; do
  kept=0
  for pattern in "${kept_by_design[@]}"; do
    # shellcheck disable=SC2053 # the pattern matches as a pattern
    [[ "$entry" == $pattern ]] && { kept=1; break; }
  done
  [ "$kept" = 1 ] || unexpected+="  $entry"$'\n'
done <<<"$remains"
[ -z "$unexpected" ] || fail "the uninstall left in $HOME:"$'\n'"${unexpected%$'\n'}"
# Every value of the installation is gone from the registry store: only emptied keys remain.
values=$(grep -vE '^(REGEDIT4|\[[^]]*\])?$' "$registry" 2>/dev/null || true)
[ -z "$values" ] || fail "values remain in the registry store $registry: $(head -n 5 <<<"$values")"
cookies=$XDG_DATA_HOME/Morvane/webkit/cookies.txt
if [ -f "$cookies" ] && grep -vE '^(#[^H]|#$|$)' "$cookies" | grep -q .; then
  fail "the start page's cookies remain in $cookies"
fi
echo "demo: what remains of the installation, kept by design:"
(cd "$HOME" && find . -path ./.cache -prune -o ! -type d -printf 'demo:   %P\n' | sort)
end_step
step_name="real HOME"
listing_after=$(home_listing)
[ "$listing_after" = "$listing_before" ] ||
  fail "the real HOME changed: $(diff <(echo "$listing_before") <(echo "$listing_after") | head -n 20)"
for line in "${timings[@]}"; do echo "demo: $line"; done
echo "demo: $(printf '%7s s  %s' "$(seconds_since "$run_started")" "whole run")"
