#!/usr/bin/env bash
# Enforces the layering: Tabrix/core includes no upper library layer; only platform/ talks
# to the operating system; no program or library code includes test headers.
set -euo pipefail
cd "$(dirname "$0")/.."

system_dirs=()
for d in Tabrix Common PlaygateDui OutfitterDui uninstaller; do
  [ -d "$d" ] && system_dirs+=("$d")
done
os_headers='unistd\.h|fcntl\.h|pthread\.h|dlfcn\.h|sys/[^>]*|linux/[^>]*|dirent\.h|spawn\.h|poll\.h|netdb\.h|netinet/[^>]*|arpa/[^>]*|execinfo\.h|ifaddrs\.h|termios\.h|semaphore\.h'

failed=0
report() {
  if [ -n "$2" ]; then
    echo "check-layers: $1:"
    echo "$2"
    failed=1
  fi
}

report "Tabrix/core includes an upper layer" \
  "$(grep -rnE '#include "Tabrix/(model|nicedata|table)/' Tabrix/core || true)"
report "system code includes an operating-system header (move the call into platform/)" \
  "$(grep -rnE "#include <($os_headers)>" "${system_dirs[@]}" || true)"
report "system code includes a test header" \
  "$(grep -rnE '#include "tests/' "${system_dirs[@]}" platform || true)"

[ "$failed" -eq 0 ] && echo "check-layers: ok"
exit "$failed"
