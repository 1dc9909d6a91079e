#!/usr/bin/env bash
# Builds the launcher (release) and runs it from build/run/ in the foreground until Ctrl-C.
# It keeps its settings, logs and game folder there; its log lines are shown as UTF-8.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j3 --target Playgate DLBT

run=build/run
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

# The start page of the configuration's first row (http://127.0.0.1:8080/web/start.html),
# served on loopback only while the launcher runs.
mkdir -p "$run/www/web"
cp skins/Playgate/startpage/* "$run/www/web/"
python3 -m http.server 8080 --bind 127.0.0.1 --directory "$run/www" >/dev/null 2>&1 &
web_server=$!
trap 'kill "$web_server" 2>/dev/null || true' EXIT

cd "$run"
echo "Playgate runs in $(pwd); Ctrl-C ends it."
# Ctrl-C reaches the whole pipeline: the launcher closes in order, the converter outlives it
# (it ignores the signal) to pass on the last lines.
./Playgate | (trap '' INT; to_utf8)
