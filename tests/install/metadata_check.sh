#!/usr/bin/env bash
# The desktop entry, the AppStream metadata and the manual pages pass their
# validators without errors or warnings.
# Usage: metadata_check.sh PACKAGING_SOURCE_DIR
set -euo pipefail
src="$1"
status=0
# desktop-file-validate prints hints (two main categories are wanted here);
# anything else it prints is an error or a warning.
out="$(desktop-file-validate "$src/org.halvane.Tobrin.desktop" 2>&1)" || status=1
if grep -v ': hint: ' <<<"$out" | grep -q .; then echo "$out"; status=1; fi
appstreamcli validate --no-net --explain "$src/org.halvane.Tobrin.metainfo.xml" || status=1
for page in "$src/man/halvane.1" "$src/man/Tobrin.1"; do
  warnings="$( { groff -ww -z -man "$page"; MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" >/dev/null; } 2>&1)"
  if [ -n "$warnings" ]; then
    echo "$page:"; echo "$warnings"; status=1
  fi
done
exit $status
