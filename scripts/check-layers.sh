#!/usr/bin/env bash
# Enforces the layer table of docs/ARCHITECTURE.md, row by row, and the rules beside it: each
# layer includes only the layers below it (platform/ none above it; Tabrix/core nothing of the
# rest of Tabrix; DuiKit/ only Tabrix/core; the update engine no window kit and no launcher
# window; a program no other program); system code includes, beside the tree's own headers,
# only the C++ standard library's and the libraries listed for its folder below, so the
# operating system, the toolkit and libcurl are reached through platform/ alone; a library's
# headers are included only in the folders listed for it; a header marked internal to
# platform/ is included by platform/ and the tests only; of the update engine
# (PlaygateDui/Code) other system code and tools include only the five headers of its public
# face, named below; no program, library or platform code includes a header of tests/ or
# tools/. Every include names its header on its line, in either form, <...> or "...", and a
# quoted one names its file from the tree's root, so none reaches a header by a path the rules
# do not see.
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
programs='PlaygateDui|OutfitterDui|uninstaller'
# The C++ standard library's headers, the C library's in their C++ form only (<cstdio>, never
# <stdio.h>: the .h names are where the C library and the operating system's meet).
standard_headers='algorithm|any|array|atomic|barrier|bit|bitset|charconv|chrono|codecvt|compare|complex|concepts|condition_variable|coroutine|deque|exception|execution|expected|filesystem|format|forward_list|fstream|functional|future|initializer_list|iomanip|ios|iosfwd|iostream|istream|iterator|latch|limits|list|locale|map|memory|memory_resource|mutex|new|numbers|numeric|optional|ostream|queue|random|ranges|ratio|regex|scoped_allocator|semaphore|set|shared_mutex|source_location|span|sstream|stack|stdexcept|stop_token|streambuf|string|string_view|syncstream|system_error|thread|tuple|type_traits|typeindex|typeinfo|unordered_map|unordered_set|utility|valarray|variant|vector|version|cassert|cctype|cerrno|cfenv|cfloat|cinttypes|climits|clocale|cmath|csetjmp|csignal|cstdarg|cstddef|cstdint|cstdio|cstdlib|cstring|ctime|cuchar|cwchar|cwctype'
# The libraries the build uses, one a line: name | its headers | the folders (and their
# subfolders) that include them. A header of the table anywhere else is refused; so, in system
# code, is every header neither of the table nor of the standard library (the operating
# system's). Tests include what they need and are not checked.
libraries='
zlib|zlib\.h|Tabrix/core
jsoncpp|json/.*|Tabrix/nicedata Common/reports PlaygateDui/Dialogs PlaygateDui/Game PlaygateDui/MainWindow
nlohmann-json|nlohmann/.*|Common/startup
OpenSSL|openssl/.*|PlaygateDui/Code
protobuf|google/protobuf/.*|
the compiler'"'"'s ABI|cxxabi\.h|Tabrix/model DuiKit
AddressSanitizer|sanitizer/.*|Tabrix/core
libpci|pci/.*|platform/os
libcurl|curl/.*|platform/http
GTK|gtk/.*|gdk/.*|platform/window
GLib|glib\.h|glib-unix\.h|glib/.*|gio/.*|gobject/.*|platform/window platform/skin
cairo|cairo\.h|cairo-.*\.h|platform/window platform/skin tools/skinart tools/screen-shot
Xlib|X11/.*|platform/window tools/screen-shot
Pango|pango/.*|platform/skin tools/skinart
fontconfig|fontconfig/.*|platform/skin
pugixml|pugixml\.hpp|platform/skin
libzip|zip\.h|zipconf\.h|platform/skin
WebKitGTK|webkit2/.*|jsc/.*|platform/skin
SDL2|SDL2/.*|platform/media
libtorrent|libtorrent/.*|boost/.*|platform/torrent
libarchive|archive\.h|archive_entry\.h|platform/archive
cpp-httplib|httplib\.h|
GoogleTest|gtest/.*|gmock/.*|
Google Benchmark|benchmark/.*|
'

# Every include directive of the checked folders' C and C++ files, one a line: file:line:text.
directives=""
if [ ${#checked[@]} -gt 0 ]; then
  directives=$(grep -rnIE --include='*.[ch]' --include='*.[ch]c' --include='*.[ch]pp' \
    --include='*.[ch]xx' --include='*.hh' --include='*.inc' --include='*.inl' --include='*.ipp' \
    --include='*.tcc' '^[[:space:]]*#[[:space:]]*(include|include_next|import)([^[:alnum:]_]|$)' \
    "${checked[@]}" || true)
fi
# Those naming their header, one a line: file:line:<name> or file:line:"name".
includes=$(grep -E '^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' <<<"$directives" |
  sed -E 's/^([^:]*:[0-9]+:)[[:space:]]*#[[:space:]]*include[[:space:]]*([<"][^>"]*[>"]).*/\1\2/' ||
  true)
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
report "an include the rules cannot follow (a macro or a comment before the name, #include_next, #import): name the header on its line" \
  "$(grep -vE '^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' <<<"$directives" || true)"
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

# Headers from outside the tree: the standard library's anywhere; a library's in its folders;
# the operating system's in platform/ and tools/ only.
system_pattern=$(printf '%s\n' "${system_dirs[@]}" | paste -sd'|')
misplaced=""
os_in_system=""
while IFS= read -r line; do
  [ -n "$line" ] || continue
  file=${line%%:*}
  header=${line#*:*:<}
  header=${header%>}
  library=""
  while IFS= read -r row; do
    [ -n "$row" ] || continue
    rest=${row#*|}
    folders=${rest##*|}
    if [[ "$header" =~ ^(${rest%|*})$ ]]; then
      library=${row%%|*}
      break
    fi
  done <<<"$libraries"
  if [ -n "$library" ]; then
    listed=0
    for folder in $folders; do
      [[ "$file" == "$folder"/* ]] && listed=1
    done
    [ "$listed" = 1 ] || misplaced+="$line ($library)"$'\n'
  elif [ -n "$system_pattern" ] && [[ "$file" =~ ^($system_pattern)/ ]]; then
    os_in_system+="$line"$'\n'
  fi
done < <(grep -E '^[^:]*:[0-9]+:<' <<<"$includes" | grep -vE ":<($tree_folders)/" |
  grep -vE ":<($standard_headers)>\$" || true)
report "a library's header is included outside the folders listed for it (scripts/check-layers.sh, docs/ARCHITECTURE.md)" \
  "${misplaced%$'\n'}"
report "system code includes an operating-system header (move the call into platform/)" \
  "${os_in_system%$'\n'}"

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
report "system code or platform/ includes a header of tests/ or tools/" \
  "$(includes_of "$system_pattern${system_pattern:+|}platform" '(tests|tools)/.*')"

[ "$failed" -eq 0 ] && echo "check-layers: ok"
exit "$failed"
