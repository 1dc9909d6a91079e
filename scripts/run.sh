#!/usr/bin/env bash
# Builds the launcher (release) and runs it from build/run/ against a demo game published on
# the loopback root of configuration row 1 (http://127.0.0.1:8080, with the start page).
# On the X display that DISPLAY names it runs until closed or Ctrl-C. Without a display it
# runs on a virtual one (Xvfb), waits for the demo game's update, saves the screen as
# build/run/screenshot.png and closes the launcher. The publisher ends with the launcher.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j3 --target Playgate DLBT demo-publisher demo-game screen-shot

run=build/run
tools=build/release/tools
mkdir -p "$run"
# Laid out by copy and rename: a launcher already running from build/run keeps its file, and
# this one starts from the new file (copying over a running program fails, "Text file busy").
place() {
  cp "$1" "$run/.$2.new"
  mv -f "$run/.$2.new" "$run/$2"
}
place build/release/PlaygateDui/Playgate Playgate
# The launcher rewrites a missing or different DLBT.dll from its carried copy and restarts
# once; laying the built module out beside it saves that restart.
place build/release/platform/torrent/DLBT.dll DLBT.dll

# The logs are GBK text; each line is converted as it comes (iconv alone would hold its input
# until the end).
to_utf8() {
  local line
  while IFS= read -r line || [ -n "$line" ]; do
    printf '%s\n' "$line" | iconv -f GB18030 -t UTF-8
  done
}

cleanup=()
on_exit() {
  local step
  for step in "${cleanup[@]}"; do eval "$step" || true; done
}
trap on_exit EXIT

# The demo: the start page, two seconds of a 440 Hz tone as the music, the stand-in game
# program as the game, and the launcher's own version, so that it does not replace itself.
demo=$run/demo
mkdir -p "$demo/www/web"
cp skins/Playgate/startpage/* "$demo/www/web/"
python3 - "$demo/tone.wav" <<'EOF'
import math, struct, sys, wave
rate = 22050
with wave.open(sys.argv[1], "wb") as tone:
    tone.setnchannels(1)
    tone.setsampwidth(2)
    tone.setframerate(rate)
    tone.writeframes(b"".join(struct.pack("<h", int(6000 * math.sin(2 * math.pi * 440 * i / rate)))
                              for i in range(2 * rate)))
EOF
launcher_version=$(sed -n 's/^VerNo=//p' skins/Playgate/optSetTemp.ini | tr -d '\r')
game_version=1.0.0.1

# The publisher says "serving" once it accepts requests; a publisher that ends first closes
# the pipe instead.
rm -f "$demo/ready"
mkfifo "$demo/ready"
"$tools/demo-publisher" --config skins/Playgate/config.csv --row 1 --www "$demo/www" \
  --launcher-version "$launcher_version" --game-version "$game_version" \
  --game-exe "$tools/demo-game" --music "$demo/tone.wav" >"$demo/ready" &
publisher=$!
cleanup+=("kill $publisher 2>/dev/null; wait $publisher 2>/dev/null")
ready=""
read -r -t 30 ready <"$demo/ready" || true
rm -f "$demo/ready"
if [ "${ready%% *}" != "serving" ]; then
  echo "run.sh: the demo publisher did not start" >&2
  exit 1
fi
echo "Demo game $game_version published: ${ready#serving }"
# The demo game maps a window of its own half a second after it starts and stays until ended.
export TEST_GAME_WINDOW_MS=500

if [ -n "${DISPLAY:-}" ]; then
  cd "$run"
  echo "Playgate runs in $(pwd) on $DISPLAY; Ctrl-C ends it."
  # Ctrl-C reaches the whole pipeline: the launcher closes in order, the converter outlives
  # it (it ignores the signal) to pass on the last lines.
  ./Playgate | (trap '' INT; to_utf8)
  exit 0
fi

# No display: a virtual one, and a fresh demo game folder so that the update runs whole.
tests/support/xvfb-fixture.sh start "$run/xvfb"
cleanup+=("tests/support/xvfb-fixture.sh stop $run/xvfb")
DISPLAY=$(cat "$run/xvfb/display")
export DISPLAY
rm -rf "$run/Trunk"
installed=$run/Trunk/VersionFile/VersionNum.bin
(cd "$run" && exec ./Playgate) > >(to_utf8) 2>&1 &
launcher=$!
cleanup=("kill $launcher 2>/dev/null" "${cleanup[@]}")
echo "Playgate runs in $run on the virtual display $DISPLAY until the demo game is updated."
for _ in $(seq 360); do
  [ "$(cat "$installed" 2>/dev/null)" = "$game_version" ] && break
  kill -0 "$launcher" 2>/dev/null || break
  sleep 0.5
done
if [ "$(cat "$installed" 2>/dev/null)" = "$game_version" ]; then
  echo "Demo game $game_version installed in $run/Trunk."
  sleep 2  # the main window shows the finished state
else
  echo "run.sh: the demo game was not updated within 3 minutes" >&2
fi
"$tools/screen-shot" "$run/screenshot.png" && echo "Screen saved: $run/screenshot.png"
# SIGTERM closes the launcher as its close button does.
kill -TERM "$launcher" 2>/dev/null || true
wait "$launcher" || true
