#!/usr/bin/env bash
# The house format (.clang-format) on what a branch changes: clang-format
# --dry-run over the changed lines of the C++ files changed against the base
# (FORMAT_BASE, by default main); lines that a change does not touch are not
# judged. Archive lines (`ar & a & b;`), which the formatter would take for
# declarations, stand between "// clang-format off" and "// clang-format on".
# Exits 1 when a changed line is not formatted; without a base it says so and
# passes.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${FORMAT_BASE:-main}
if ! git rev-parse --verify --quiet "$base^{commit}" >/dev/null; then
  echo "check-format: no base '$base'; nothing checked"
  exit 0
fi
merge_base=$(git merge-base "$base" HEAD)
status=0
# "<file> <first>:<last>" for every changed range (renamed files: only what changed).
changes=$(git diff -U0 -M --diff-filter=ACMR "$merge_base" -- '*.h' '*.hpp' '*.cpp' '*.cc' |
  awk '/^\+\+\+ b\// { file = substr($0, 7) }
       /^@@/ { split($3, a, ","); first = substr(a[1], 2); n = (a[2] == "") ? 1 : a[2];
               if (n > 0) print file, first ":" first + n - 1 }')
for file in $(echo "$changes" | awk 'NF { print $1 }' | sort -u); do
  [ -f "$file" ] || continue
  mapfile -t ranges < <(echo "$changes" | awk -v f="$file" '$1 == f { print "--lines=" $2 }')
  if ! clang-format --dry-run --Werror "${ranges[@]}" "$file"; then
    status=1
  fi
done
if ((status)); then
  echo "check-format: changed lines differ from .clang-format (run clang-format -i --lines=... on them)" >&2
fi
exit $status
