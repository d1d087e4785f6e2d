#!/usr/bin/env bash
# Builds the .deb from the build folder's CPack configuration into a scratch
# folder, checks its file list and dependencies, and runs lintian (errors
# fail; warnings are printed).
# Usage: deb_check.sh BUILD_DIR
set -euo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack"; }
debs=("$scratch"/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, got: ${debs[*]}"
deb="${debs[0]}"
echo "package: $(basename "$deb")"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./#/#' >"$scratch/files"
while read -r f; do
  [[ -z "$f" || "$f" == \#* ]] && continue
  grep -qx "/usr/$f" "$scratch/files" || fail "not in the package: /usr/$f"
done <"$here/installed_files.txt"
echo "files: ok"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
# From dpkg-shlibdeps: the libraries the programs link.
for lib in libc6 libpoppler libqt6widgets6 libqpdf libjpeg62-turbo; do
  grep -q "$lib" <<<"$depends" || fail "no dependency on $lib"
done
# From the run-time list.
while read -r p; do
  [[ -z "$p" || "$p" == \#* ]] && continue
  grep -qE "(^|, )$p(,|$| )" <<<"$depends" || fail "no dependency on $p"
done <"$here/../../packaging/runtime-packages.txt"

# lintian prints tags as "E: ...", "W: ...", "I: ..."; only errors fail.
lintian --allow-root --tag-display-limit 0 "$deb" >"$scratch/lintian" 2>&1 || true
cat "$scratch/lintian"
if grep -q '^E: ' "$scratch/lintian"; then fail "lintian errors"; fi
echo "lintian: no errors"
