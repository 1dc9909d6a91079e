#!/usr/bin/env bash
# Fails when a tracked C++ file differs from the layout in .clang-format, listing each such
# file with the lines the formatter would change (removed plus added). clang-format 14 is the
# reference: other versions lay out some constructs differently. CLANG_FORMAT names another
# binary; arguments limit the check to those files. Nothing in the tree is changed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

formatter=${CLANG_FORMAT:-clang-format}
if ! command -v "$formatter" >/dev/null; then
  echo "check-format: $formatter not found (Debian package clang-format)" >&2
  exit 2
fi
version=$("$formatter" --version)
case "$version" in
  *" 14."*) ;;
  *) echo "check-format: expected clang-format 14, found: $version" >&2 ;;
esac

if [ "$#" -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
[ "${#files[@]}" -gt 0 ] || { echo "check-format: no files"; exit 0; }

# The files are formatted in place in a copy, a batch per formatter run (starting one per file
# costs more than formatting), and compared with the tree afterwards.
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
printf '%s\0' "${files[@]}" | tar -cf - --null -T - | tar -xf - -C "$copy"
(cd "$copy" && printf '%s\0' "${files[@]}" |
   xargs -0 -n 40 -P "$(nproc)" "$formatter" --style="file:$root/.clang-format" -i)

report=""
for f in "${files[@]}"; do
  cmp -s "$f" "$copy/$f" && continue
  changed=$(diff --unchanged-line-format= --old-line-format=. --new-line-format=. \
                 "$f" "$copy/$f" | wc -c || true)
  report+="$changed $f"$'\n'
done
if [ -z "$report" ]; then
  echo "check-format: ok (${#files[@]} files)"
  exit 0
fi
printf '%s' "$report"
count=$(printf '%s' "$report" | wc -l)
lines=$(printf '%s' "$report" | awk '{ s += $1 } END { print s }')
echo "check-format: $count of ${#files[@]} files differ from .clang-format ($lines lines);" \
     "clang-format -i <file> lays one out"
exit 1
