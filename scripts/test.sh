#!/usr/bin/env bash
# Installs what is missing, then builds and runs every suite under AddressSanitizer +
# UndefinedBehaviorSanitizer, the layer check, the library and platform suites under
# ThreadSanitizer, compiles the optimised build with its benchmarks and tools (not run), and
# last runs the demo on the sanitizer build (install, update, game start), headless and on a
# virtual X display with a window manager, as a desktop runs it.
# Every build treats warnings as errors. Extra arguments go to both ctest runs (for example
# -R FieldInfo). CTest runs as many suites at once as the machine has cores.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
scripts/install-deps.sh
scripts/check-layers.sh
scripts/check-format.sh
cmake --preset test
cmake --build --preset test
ctest --preset test -j "$jobs" "$@"
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan -j "$jobs" "$@"
cmake --preset release
cmake --build --preset release
timeout 600 scripts/demo.sh --headless --build-dir build/test
display=$(mktemp -d "${TMPDIR:-/tmp}/morvane-demo-display.XXXXXX")
trap 'tests/support/xvfb-fixture.sh stop "$display"; rm -rf "$display"' EXIT
tests/support/xvfb-fixture.sh start "$display" openbox
DISPLAY=$(cat "$display/display") timeout 600 scripts/demo.sh --build-dir build/test --pause 0 \
  </dev/null
