#!/usr/bin/env bash
# Unpacking speed of the installer's archive path beside 7-Zip (optimised build). Arguments:
# [work folder] [megabytes]; the tree and archives are kept in the work folder between runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target unpack_timing ArchiveModule
work=${1:-build/release/unpack-bench}
mkdir -p "$work"
python3 benchmarks/unpack/UnpackBench.py build/release/benchmarks/unpack_timing \
  build/release/platform/archive/7z64.dll "$work" "${2:-1024}"
