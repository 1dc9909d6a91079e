#!/usr/bin/env bash
# The demo a new user runs: the installer installs a published game's first version, the
# launcher it starts updates the game to the second and starts it. Everything runs in a fresh
# work folder that stands in for HOME; nothing outside it changes. See README, "Run".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  cat <<'TEXT'
Usage: scripts/demo.sh [--headless] [--keep] [--build-dir DIR] [--help]
  --headless       no windows, even where a display opens
  --keep           keep the work folder (programs, logs, the installed game)
  --build-dir DIR  use the programs of a built tree instead of a release build
TEXT
}

headless=0
keep=0
build_dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --headless) headless=1 ;;
    --keep) keep=1 ;;
    --build-dir)
      [ $# -ge 2 ] || { echo "demo: --build-dir needs a folder" >&2; exit 1; }
      build_dir=$2
      shift ;;
    --help) usage; exit 0 ;;
    *) echo "demo: unknown option $1" >&2; usage >&2; exit 1 ;;
  esac
  shift
done

step_name=""
step_log=""
step_started=0
run_started=$(date +%s%N)
timings=()

ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
end_step() {
  [ -n "$step_name" ] && timings+=("$(printf '%6d ms  %s' "$(ms_since "$step_started")" "$step_name")")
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
    tail -n 25 "$step_log" | iconv -f GB18030 -t UTF-8 -c >&2 || true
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
step "build"
if [ -n "$build_dir" ]; then
  bin=$(cd "$build_dir" 2>/dev/null && pwd) || fail "no build folder $build_dir"
else
  "$root/scripts/install-deps.sh"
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
# What the demo must leave as it was: the real HOME and its XDG folders.
home_listing() {
  local folder
  for folder in "$old_home" "${XDG_CONFIG_HOME:-$old_home/.config}" \
    "${XDG_DATA_HOME:-$old_home/.local/share}" "${XDG_DATA_HOME:-$old_home/.local/share}/applications" \
    "${XDG_CONFIG_HOME:-$old_home/.config}/autostart"; do
    ls -la --time-style=+%s "$folder" 2>/dev/null | grep -v " \.$" || true
  done
}
listing_before=$(home_listing)
work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-demo.XXXXXX")
publisher_pid=""
cleanup() {
  local status=$?
  set +e
  # Every process started from the work folder (the launcher, the game), then the server.
  local proc exe
  for proc in /proc/[0-9]*; do
    exe=$(readlink "$proc/exe" 2>/dev/null) || continue
    case "$exe" in "$work"/*) kill -TERM "${proc#/proc/}" 2>/dev/null ;; esac
  done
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
unset DBUS_SESSION_BUS_ADDRESS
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
[ "$headless" = 1 ] && export MORVANE_HEADLESS=1
echo "demo: work folder $work"

# ---------------------------------------------------------------------------------------------
step "demo game"
# Row 1 of the launcher's configuration table names the server and its folders.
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
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  fail "the loopback port $port is busy: end the program that listens there"
fi
step_log=$work/logs/publisher.log
rate=0
[ "$headless" = 1 ] || rate=2048
"$publisher_exe" --config "$root/skins/Playgate/config.csv" --row 1 --www "$work/www" \
  --launcher-version "$launcher_version" --game-version "$version1" --next-version "$version2" \
  --game-exe "$game_exe" --music "$work/tone.wav" --megabytes 8 --rate "$rate" \
  >"$step_log" 2>&1 &
publisher_pid=$!
wait_for 30 grep -q "^serving" "$step_log" || fail "the publisher did not start"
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
# A sanitizer build reports what the desktop libraries keep to the end; only our leaks count.
export LSAN_OPTIONS="suppressions=$root/tools/demo/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export TEST_GAME_RECORD=$work/record TEST_GAME_WINDOW_MS=500
[ "$headless" = 1 ] && export TEST_GAME_LIFE_MS=100
install_folder=$HOME/Morvane
step_log=$work/logs/installer.log
set +e
(cd "$work/installer" && exec ./Outfitter_demo) >"$step_log" 2>&1 &
installer_pid=$!
wait_for 180 bash -c "! kill -0 $installer_pid 2>/dev/null" || fail "the installer did not end within 180 s"
wait "$installer_pid"
status=$?
set -e
check_sanitizers "$step_log"
grep -q "ui script:" "$step_log" && fail "the installer's script did not run whole"
[ "$status" = 0 ] || fail "the installer ended with status $status"
[ -f "$install_folder/Playgate.exe" ] || fail "no launcher in $install_folder"
[ -f "$install_folder/$row_LocalPath/data/version.txt" ] || fail "no game in $install_folder/$row_LocalPath"
# The channel code is kept hex-encoded in the settings: "demo" is 64656D6F.
grep -q "^code=.*64656D6F" "$install_folder/Resources/OptSet.ini" ||
  fail "OptSet.ini does not hold the channel code demo"
grep -qs "UninstallString" "$XDG_CONFIG_HOME"/Morvane/registry/*.reg ||
  fail "no uninstall entry in the work folder's registry store"
desktop_files=$(find "$HOME" -name '*.desktop' | wc -l)
[ "$desktop_files" -ge 3 ] || fail "$desktop_files .desktop files in the work folder, 3 expected"
echo "demo: installed in $install_folder"

# ---------------------------------------------------------------------------------------------
step "update and game start"
launcher_running() {
  local proc
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/exe" 2>/dev/null)" = "$install_folder/Playgate.exe" ] && return 0
  done
  return 1
}
step_log=$(ls -t "$install_folder"/Log*/* 2>/dev/null | head -n 1 || true)
wait_for 240 test -f "$TEST_GAME_RECORD/ready" || {
  step_log=$(find "$install_folder" -name '*.log' -newer "$work/ui-script.txt" -printf '%T@ %p\n' 2>/dev/null |
    sort -n | tail -n 1 | cut -d' ' -f2-)
  launcher_running || fail "the launcher ended before the game started"
  fail "the game did not start within 240 s"
}
check_sanitizers "$step_log"

# ---------------------------------------------------------------------------------------------
step "summary"
game=$install_folder/$row_LocalPath
[ "$(cat "$game/data/version.txt")" = "$version2" ] || fail "the game is not at version $version2"
[ -f "$game/Maps/bay.map" ] || fail "the added file Maps/bay.map is missing"
[ ! -e "$game/Maps/reef.map" ] || fail "the removed file Maps/reef.map is still there"
echo "demo: install folder: $install_folder"
echo "demo: the update changed: data/version.txt; added Maps/bay.map; removed Maps/reef.map"
echo "demo: the game's record ($TEST_GAME_RECORD): arguments: $(tr '\0' ' ' <"$TEST_GAME_RECORD/argv")"
echo "demo: logs: $work/logs and $install_folder (kept with --keep)"
if [ "$headless" = 0 ]; then
  echo "demo: the windows stay; press Enter to end (or quit the launcher from its tray icon)"
  while launcher_running; do
    read -r -t 1 && break || true
  done
fi
end_step
[ "$(home_listing)" = "$listing_before" ] || fail "the real HOME changed"
for line in "${timings[@]}"; do echo "demo: $line"; done
echo "demo: whole run $(ms_since "$run_started") ms"
