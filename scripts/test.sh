#!/usr/bin/env bash
# Installs what is missing, then builds and runs every suite under AddressSanitizer +
# UndefinedBehaviorSanitizer, the layer check, and the library and platform suites under
# ThreadSanitizer. Extra arguments go to both ctest runs (for example -R FieldInfo).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-layers.sh
cmake --preset test
cmake --build --preset test
ctest --preset test "$@"
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan "$@"
