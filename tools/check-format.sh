#!/usr/bin/env bash
# Checks the C++ sources against .clang-format. Files written before the
# style was written down and not yet reformatted are listed in
# tools/format-pending.txt and skipped; every other file, new ones
# included, must match. Reformatting a listed file (clang-format -i FILE)
# and taking it off the list is always welcome.
#
#   check-format.sh          check, list the files that differ
#   check-format.sh --fix    reformat the files that are checked
set -euo pipefail
cd "$(dirname "$0")/.."
fix=0
[ "${1:-}" = --fix ] && fix=1
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed" >&2; exit 2; }
pending=$(grep -v '^#' tools/format-pending.txt | grep -v '^$' || true)
bad=()
while IFS= read -r f; do
  grep -qxF "$f" <<<"$pending" && continue
  if [ "$fix" = 1 ]; then
    clang-format -i "$f"
  elif ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    bad+=("$f")
  fi
done < <(git ls-files '*.cpp' '*.h')
if [ ${#bad[@]} -gt 0 ]; then
  echo "check-format: these files differ from .clang-format (tools/check-format.sh --fix reformats them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
