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
cp build/release/PlaygateDui/Playgate "$run/Playgate"
# The launcher rewrites a missing or different DLBT.dll from its carried copy and restarts
# once; laying the built module out beside it saves that restart.
cp build/release/platform/torrent/DLBT.dll "$run/DLBT.dll"

cd "$run"
echo "Playgate runs in $(pwd); Ctrl-C ends it."
# Ctrl-C reaches the whole pipeline: the launcher closes in order, the converter outlives it
# (it ignores the signal) to pass on the last lines.
./Playgate | (trap '' INT; iconv -f GB18030 -t UTF-8)
