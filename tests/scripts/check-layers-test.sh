#!/usr/bin/env bash
# scripts/check-layers.sh on small trees: each include the layer table and the rules beside it
# forbid, written in either form, is named in its refusal; a tree of what they allow passes, and
# so does the real tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check=$root/scripts/check-layers.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/check-layers-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A tree with a platform header marked internal and one of the engine's own headers; each case
# adds a file of its own holding one include line.
new_tree() {
  tree=$work/$1
  mkdir -p "$tree/platform/os" "$tree/PlaygateDui/Code"
  printf '#pragma once\n// Internal to platform/: the reader behind the files.\n' >"$tree/platform/os/Reader.h"
  printf '#pragma once\n// Internal to PlaygateDui/Code/: the transfer.\n' >"$tree/PlaygateDui/Code/HttpClient.h"
  cases=()
}
add() {  # <folder> <include line>: a file of its own in the folder
  local file
  file=$1/Case${#cases[@]}.cpp
  mkdir -p "$tree/$1"
  printf '%s\n' "$2" >"$tree/$file"
  cases+=("$file	$2")
}

failures=0
new_tree refused
# Each row of the table: what a layer may not include.
add platform/os '#include "Common/files/FileHelpers.h"'
add platform/window '#include <Tabrix/core/Log.h>'
add platform/skin '#include "DuiKit/KeyPolicy.h"'
add Tabrix/core '#include <Tabrix/model/Model.h>'
add Tabrix/model '#include "DuiKit/DuiBaseDlg.h"'
add Tabrix/table '#include "Common/files/FileHelpers.h"'
add Common/files '#include "DuiKit/KeyPolicy.h"'
add Common/files '#include <OutfitterDui/InstallThread.h>'
add PlaygateDui/Code '#include "DuiKit/DuiMessageDlg.h"'
add PlaygateDui/Code '#include "PlaygateDui/MainWindow/MainWnd.h"'
add DuiKit '#include "Common/files/FileHelpers.h"'
add DuiKit '#include "Tabrix/nicedata/Data.h"'
add DuiKit '#include <PlaygateDui/PlaygateDui.h>'
add OutfitterDui '#include <uninstaller/UninstallJob.h>'
# What only platform/ and the engine see, in either form and any spacing.
add Common/files '#  include <unistd.h>'
add Common/files '#include <curl/curl.h>'
# Beside the standard library, system code includes only its folder's libraries: no header of
# the operating system, the C library's .h names included, and no toolkit.
for header in signal.h errno.h stdio.h sched.h grp.h pwd.h mntent.h iconv.h sys/mount.h \
  netinet/in.h gtk/gtk.h glib.h cairo.h pango/pangocairo.h webkit2/webkit2.h SDL2/SDL.h \
  X11/Xlib.h pugixml.hpp; do
  add Common/files "#include <$header>"
done
add Tabrix/core '#include <sched.h>'
add DuiKit '#include <gtk/gtk.h>'
add uninstaller '#include <pwd.h>'
add OutfitterDui '#include <archive.h>'
add PlaygateDui/Game '#include <SDL2/SDL_mixer.h>'
# A library outside the folders listed for it, in system code, platform/ and tools/.
add Tabrix/model '#include <zlib.h>'
add Common/files '#include <json/value.h>'
add OutfitterDui '#include <openssl/evp.h>'
add PlaygateDui/MainWindow '#include <nlohmann/json.hpp>'
add Tabrix/nicedata '#include <google/protobuf/message.h>'
add Common/files '#include <cxxabi.h>'
add platform/os '#include <gtk/gtk.h>'
add platform/window '#include <curl/curl.h>'
add platform/archive '#include <libtorrent/session.hpp>'
add tools/game-update '#include <cairo.h>'
add tools/demo-publisher '#include <httplib.h>'
# Includes the rules could not follow.
add Common/files '#include_next <string>'
add platform/os '# include_next <unistd.h>'
add Common/files $'#define HEADER <unistd.h>\n#include HEADER'
add platform/os '#  include MORVANE_HEADER'
add Common/files '#include /* the kernel */ <unistd.h>'
add Tabrix/core '#import <unistd.h>'
add OutfitterDui '#include <platform/os/Reader.h>'
add tools/game-update '#include "platform/os/Reader.h"'
add PlaygateDui/MainWindow '#include <PlaygateDui/Code/HttpClient.h>'
add tools/game-update '# include "PlaygateDui/Code/HttpClient.h"'
add platform/os '#include "tests/support/TempDir.h"'
add platform/window '#include "tools/screen-shot/Capture.h"'
add Tabrix/core '#include <tools/demo/Script.h>'
add Common/files '#include "tools/game-update/Options.h"'
# Paths the rules would not see.
add Common/files '#include "../../DuiKit/KeyPolicy.h"'
add Common/files '#include "Helper.h"'
add Common/files '#include "unistd.h"'
status=0
output=$("$check" "$tree" 2>&1) || status=$?
if [ "$status" = 0 ]; then
  echo "FAILED: a tree of forbidden includes passes: $output"
  failures=$((failures + 1))
fi
for entry in "${cases[@]}"; do
  if ! grep -qF "${entry%%	*}:" <<<"$output"; then
    echo "FAILED: '${entry#*	}' in ${entry%%	*} is not refused"
    failures=$((failures + 1))
  fi
done

new_tree allowed
add platform/os '#include <unistd.h>'
add platform/os '#include "platform/os/Reader.h"'
add Tabrix/model '#include "Tabrix/core/Log.h"'
add Common/files '#include <Tabrix/table/Table.h>'
add PlaygateDui/Code '#include "Common/files/FileHelpers.h"'
add PlaygateDui/Code '#include "PlaygateDui/Code/HttpClient.h"'
add PlaygateDui/MainWindow '#include <PlaygateDui/Code/UpdateEngine.h>'
add DuiKit '#include "Tabrix/core/Log.h"'
add OutfitterDui '#include "DuiKit/DuiMessageDlg.h"'
add tools/demo-publisher '#include "tests/support/Bytes.h"'
# The standard library anywhere; a library in its folders; the operating system in platform/.
add Common/files '#include <cstdio>'
add Common/files '#include <csignal>'
add Common/files '#include <filesystem>'
add Tabrix/core '#include <zlib.h>'
add Tabrix/core '#include <sanitizer/asan_interface.h>'
add Common/reports '#include <json/value.h>'
add PlaygateDui/Game '#include <json/reader.h>'
add PlaygateDui/Code '#include <openssl/evp.h>'
add DuiKit '#include <cxxabi.h>'
add platform/window '#include <gtk/gtk.h>'
add platform/skin '#include <pugixml.hpp>'
add platform/os '#include <pwd.h>'
add platform/os '#include <sys/mount.h>'
add tools/skinart '#include <pango/pangocairo.h>'
add tools/screen-shot '#include <X11/Xlib.h>'
output=$("$check" "$tree" 2>&1) || {
  echo "FAILED: what the table allows is refused: $output"
  failures=$((failures + 1))
}

output=$("$check" 2>&1) || {
  echo "FAILED: the tree itself does not pass: $output"
  failures=$((failures + 1))
}
[ "$failures" = 0 ] && echo "check-layers-test: ok"
exit "$failures"
