#!/usr/bin/env bash
# Installs what is missing, configures and builds the sanitizer build, runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset test
cmake --build --preset test
ctest --preset test "$@"
