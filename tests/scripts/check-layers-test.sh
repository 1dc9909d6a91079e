#!/usr/bin/env bash
# scripts/check-layers.sh on small trees: each include the layer table forbids, written in
# either form, is named in its refusal; a tree of what the table allows passes, and so does the
# real tree.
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
add OutfitterDui '#include <platform/os/Reader.h>'
add tools/game-update '#include "platform/os/Reader.h"'
add PlaygateDui/MainWindow '#include <PlaygateDui/Code/HttpClient.h>'
add tools/game-update '# include "PlaygateDui/Code/HttpClient.h"'
add platform/os '#include "tests/support/TempDir.h"'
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
