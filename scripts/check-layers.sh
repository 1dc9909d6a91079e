#!/usr/bin/env bash
# Enforces the layering: Tabrix/core includes no upper library layer; Tabrix includes nothing
# of the client services or the programs above it; only platform/ talks to the operating
# system, and to libcurl through the HTTP core (platform/http); a header marked internal to
# platform/ (a back end, reader or kernel behind the Win32-style and toolkit names) is included
# by platform/ and the tests only, never by system code or tools; of the update engine
# (PlaygateDui/Code) other system code and tools include only the five headers of its public
# face, named below, so every other engine header, new ones too, is the engine's own whether or
# not it carries the "Internal to" note; no program or library code includes test headers; a
# program (PlaygateDui, OutfitterDui, uninstaller) includes no other program's headers, and the
# skinned-window kit (DuiKit) none of any program, so what the programs share lives below them.
set -euo pipefail
cd "$(dirname "$0")/.."

system_dirs=()
for d in Tabrix Common DuiKit PlaygateDui OutfitterDui uninstaller; do
  [ -d "$d" ] && system_dirs+=("$d")
done
tool_dirs=()
[ -d tools ] && tool_dirs+=(tools)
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
report "Tabrix includes Common/ or a program (move the code or the messages down)" \
  "$(grep -rnE '#include "(Common|PlaygateDui|OutfitterDui|uninstaller)/' Tabrix || true)"
report "system code includes an operating-system header (move the call into platform/)" \
  "$(grep -rnE "#include <($os_headers)>" "${system_dirs[@]}" || true)"
report "system code includes libcurl (use the HTTP core in platform/http)" \
  "$(grep -rnE '#include <curl/' "${system_dirs[@]}" || true)"
internal_headers=$(grep -rlE '^// Internal to platform/: ' platform --include='*.h' | sort || true)
if [ -n "$internal_headers" ]; then
  internal_pattern=$(printf '%s\n' $internal_headers | sed 's/[.]/\\./g' | paste -sd'|')
  report "system code or a tool includes a header internal to platform/" \
    "$(grep -rnE "#include \"($internal_pattern)\"" "${system_dirs[@]}" "${tool_dirs[@]}" || true)"
fi
# The update engine's public face (UpdateEngine.h says what each is for); every other header of
# PlaygateDui/Code is the engine's own.
engine_face='UpdateEngine|UpdateGameSettings|UpdateStartSettings|UpdateReports|UpdateStartReports'
report "system code or a tool includes an engine header beyond its public face (see UpdateEngine.h)" \
  "$(grep -rnE '#include "PlaygateDui/Code/[^"]*"' "${system_dirs[@]}" "${tool_dirs[@]}" |
    grep -v '^PlaygateDui/Code/' |
    grep -vE "#include \"PlaygateDui/Code/($engine_face)\\.h\"" || true)"
programs=(PlaygateDui OutfitterDui uninstaller)
for program in "${programs[@]}"; do
  [ -d "$program" ] || continue
  others=$(printf '%s\n' "${programs[@]}" | grep -vx "$program" | paste -sd'|')
  report "$program includes another program's headers (move the shared code below the programs)" \
    "$(grep -rnE "#include \"($others)/" "$program" || true)"
done
if [ -d DuiKit ]; then
  report "DuiKit includes a program's headers (the kit stands below the programs)" \
    "$(grep -rnE '#include "(PlaygateDui|OutfitterDui|uninstaller)/' DuiKit || true)"
fi
report "Common includes a program's or the window kit's headers (it stands below both)" \
  "$(grep -rnE '#include "(PlaygateDui|OutfitterDui|uninstaller|DuiKit)/' Common || true)"
report "system code includes a test header" \
  "$(grep -rnE '#include "tests/' "${system_dirs[@]}" platform || true)"

[ "$failed" -eq 0 ] && echo "check-layers: ok"
exit "$failed"
