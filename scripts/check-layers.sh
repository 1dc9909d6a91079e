#!/usr/bin/env bash
# Enforces the layer table of docs/ARCHITECTURE.md, row by row: each layer includes only the
# layers below it (platform/ none above it; Tabrix/core nothing of the rest of Tabrix; DuiKit/
# only Tabrix/core; the update engine no window kit and no launcher window; a program no other
# program); only platform/ talks to the operating system, and to libcurl through the HTTP core
# (platform/http); a header marked internal to platform/ is included by platform/ and the tests
# only; of the update engine (PlaygateDui/Code) other system code and tools include only the
# five headers of its public face, named below; no program or library code includes test
# headers. An include counts in either form, <...> or "...", and a quoted one names its file
# from the tree's root, so none reaches a header by a path the rules do not see.
#   check-layers.sh [tree]   checks the tree (default: this one)
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

system_dirs=()
for d in Tabrix Common DuiKit PlaygateDui OutfitterDui uninstaller; do
  [ -d "$d" ] && system_dirs+=("$d")
done
checked=("${system_dirs[@]}")
[ -d platform ] && checked+=(platform)
[ -d tools ] && checked+=(tools)
tree_folders='platform|Tabrix|Common|DuiKit|PlaygateDui|OutfitterDui|uninstaller|tools|tests'
os_headers='unistd\.h|fcntl\.h|pthread\.h|dlfcn\.h|sys/[^>"]*|linux/[^>"]*|dirent\.h|spawn\.h|poll\.h|netdb\.h|netinet/[^>"]*|arpa/[^>"]*|execinfo\.h|ifaddrs\.h|termios\.h|semaphore\.h'
programs='PlaygateDui|OutfitterDui|uninstaller'

# Every include of the checked folders, one a line: file:line:<name> or file:line:"name".
includes=""
if [ ${#checked[@]} -gt 0 ]; then
  includes=$(grep -rnIE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${checked[@]}" |
    sed -E 's/^([^:]*:[0-9]+:)[[:space:]]*#[[:space:]]*include[[:space:]]*([<"][^>"]*[>"]).*/\1\2/' ||
    true)
fi
# The includes of files under the folders (a pattern) whose header matches the pattern,
# written in either form.
includes_of() {
  grep -E "^($1)/[^:]*:[0-9]+:[<\"]($2)[>\"]\$" <<<"$includes" || true
}

failed=0
report() {
  if [ -n "$2" ]; then
    echo "check-layers: $1:"
    echo "$2"
    failed=1
  fi
}

# How the includes are written.
report "a quoted include names its file from the tree's root (\"Tabrix/core/Log.h\")" \
  "$(grep -E '^[^:]*:[0-9]+:"' <<<"$includes" | grep -vE ":\"($tree_folders)/" || true)"
report "an include climbs out of its folder (write it from the tree's root)" \
  "$(grep -E '^[^:]*:[0-9]+:[<"]([^>"]*/)?\.\.(/|[>"])' <<<"$includes" || true)"

# The layer table, row by row, from the bottom.
report "platform includes a layer above it (it stands below all of them)" \
  "$(includes_of platform "(Tabrix|Common|DuiKit|$programs)/.*")"
report "Tabrix/core includes an upper layer" \
  "$(includes_of Tabrix/core "Tabrix/(model|nicedata|table)/.*")"
report "Tabrix includes Common/, the window kit or a program (move the code or the messages down)" \
  "$(includes_of Tabrix "(Common|DuiKit|$programs)/.*")"
report "Common includes a program's or the window kit's headers (it stands below both)" \
  "$(includes_of Common "(DuiKit|$programs)/.*")"
report "the update engine includes the window kit, a launcher window or another program" \
  "$(includes_of PlaygateDui/Code "(DuiKit|$programs)/.*" |
    grep -vE ':[<"]PlaygateDui/Code/' || true)"
report "DuiKit includes more of Tabrix than Tabrix/core, Common/ or a program (the kit stands below them)" \
  "$(includes_of DuiKit "Tabrix/(model|nicedata|table)/.*|(Common|$programs)/.*")"
for program in PlaygateDui OutfitterDui uninstaller; do
  [ -d "$program" ] || continue
  others=$(tr '|' '\n' <<<"$programs" | grep -vx "$program" | paste -sd'|')
  report "$program includes another program's headers (move the shared code below the programs)" \
    "$(includes_of "$program" "($others)/.*")"
done

# What only platform/ talks to.
system_pattern=$(printf '%s\n' "${system_dirs[@]}" | paste -sd'|')
if [ -n "$system_pattern" ]; then
  report "system code includes an operating-system header (move the call into platform/)" \
    "$(includes_of "$system_pattern" "$os_headers")"
  report "system code includes libcurl (use the HTTP core in platform/http)" \
    "$(includes_of "$system_pattern" 'curl/.*')"
fi
internal_headers=$(grep -rlE '^// Internal to platform/: ' platform --include='*.h' 2>/dev/null | sort || true)
outside_platform=$(printf '%s\n' "${system_dirs[@]}" tools | paste -sd'|')
if [ -n "$internal_headers" ]; then
  internal_pattern=$(printf '%s\n' "$internal_headers" | sed 's/[.]/\\./g' | paste -sd'|')
  report "system code or a tool includes a header internal to platform/" \
    "$(includes_of "$outside_platform" "$internal_pattern")"
fi
# The update engine's public face (UpdateEngine.h says what each is for); every other header of
# PlaygateDui/Code is the engine's own.
engine_face='UpdateEngine|UpdateGameSettings|UpdateStartSettings|UpdateReports|UpdateStartReports'
report "system code or a tool includes an engine header beyond its public face (see UpdateEngine.h)" \
  "$(includes_of "$outside_platform" 'PlaygateDui/Code/.*' | grep -v '^PlaygateDui/Code/' |
    grep -vE ":[<\"]PlaygateDui/Code/($engine_face)\\.h[>\"]\$" || true)"
report "system code includes a test header" \
  "$(includes_of "$system_pattern${system_pattern:+|}platform" 'tests/.*')"

[ "$failed" -eq 0 ] && echo "check-layers: ok"
exit "$failed"
