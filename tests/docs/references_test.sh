#!/usr/bin/env bash
# Every reference to a section of a document, written as README.md, "Install" or
# doc/testing.md, "Other architectures" in the sources, scripts, pages and documents, names a
# heading that the document has: a section renamed in one place is renamed everywhere.
set -uo pipefail
cd "$1"  # the source tree, a clone or the unpacked `make dist` tarball
failures=0
checked=0
while IFS= read -r reference; do
  checked=$((checked + 1))
  file=${reference%%[,:]*}
  title=${reference#*\"}
  title=${title%\"}
  if ! grep -qxF -- "$title" <(sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$file" 2>/dev/null); then
    echo "FAIL: $reference: $file has no heading \"$title\""
    failures=$((failures + 1))
  fi
done < <(grep -rohIE --exclude-dir='build*' --exclude-dir=.git \
           '(README\.md|doc/[a-z_]+\.md)[,:]? \\?"[^"\\]+\\?"' . | sed 's/\\"/"/g' | sort -u)
if [[ $checked -eq 0 ]]; then
  echo "FAIL: no section reference found under $PWD"
  exit 1
fi
[[ $failures -eq 0 ]] && echo "each of the $checked section references names a heading"
exit $((failures > 0))
