#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR with prefix /usr, checks every
# file is there, converts the sample with the installed halvane, and starts
# the installed Tobrin (under Xvfb) with PDF paths on its command line.
# Usage: install_check.sh BUILD_DIR SAMPLE_PDF
set -euo pipefail
build="$1" sample="$2"
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d)"
tobrin_pid=""
cleanup() {
  [ -z "$tobrin_pid" ] || kill "$tobrin_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null
usr="$scratch/root/usr"
while read -r f; do
  [[ -z "$f" || "$f" == \#* ]] && continue
  [ -f "$usr/$f" ] || fail "not installed: /usr/$f"
done <"$here/installed_files.txt"
for p in bin/halvane bin/Tobrin libexec/halvane/KestraneBar; do
  [ -x "$usr/$p" ] || fail "not executable: /usr/$p"
done
echo "installed files: ok"

# The installed engine converts the sample.
"$usr/bin/halvane" --src="$sample" --dest="$scratch/out" || fail "installed halvane failed"
for f in index.html page_001.html page_001.jpg nav.html func.js; do
  [ -s "$scratch/out/$f" ] || fail "installed halvane wrote no $f"
done
echo "installed halvane: ok"

# The installed Tobrin adds PDF paths from its command line as a drop would:
# the row is added, then the options dialog for it comes up. A path that is
# no PDF is reported and left out.
mkdir -p "$scratch/home" "$scratch/docs"
cp "$sample" "$scratch/docs/first.pdf"
echo "not a pdf" >"$scratch/docs/notes.txt"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" TMPDIR="$scratch"
export -n QT_QPA_PLATFORM
cat >"$scratch/tobrin.sh" <<SCRIPT
#!/usr/bin/env bash
set -u
cd "$scratch/docs"
"$usr/bin/Tobrin" first.pdf notes.txt 2>"$scratch/tobrin.err" &
pid=\$!
for i in \$(seq 1 100); do
  if xwininfo -root -tree | grep -q '"Conversion Options"'; then
    xwininfo -root -tree | grep -E '"(Kestrane PDF to Html Converter|Conversion Options)"' >"$scratch/windows"
    break
  fi
  sleep 0.2
done
# The end of the session: the dialog gives way and Tobrin ends by itself.
kill -TERM \$pid
for i in \$(seq 1 50); do kill -0 \$pid 2>/dev/null || break; sleep 0.2; done
kill -KILL \$pid 2>/dev/null
wait \$pid 2>/dev/null
echo \$? >"$scratch/tobrin.status"
exit 0
SCRIPT
chmod +x "$scratch/tobrin.sh"
touch "$scratch/stamp"
sleep 1
xvfb-run -a -s "-screen 0 1024x768x24" "$scratch/tobrin.sh"
grep -q '"Kestrane PDF to Html Converter"' "$scratch/windows" 2>/dev/null || fail "installed Tobrin showed no main window"
grep -q '"Conversion Options"' "$scratch/windows" || fail "installed Tobrin did not add first.pdf from its command line"
grep -q 'notes.txt' "$scratch/tobrin.err" || fail "installed Tobrin did not report notes.txt: $(cat "$scratch/tobrin.err")"
echo "installed Tobrin: ok"
# An installed tree, wherever it was put, keeps the settings in the user's
# configuration folder and writes nothing into itself.
[ "$(cat "$scratch/tobrin.status")" = 0 ] || fail "installed Tobrin did not end by itself on SIGTERM (status $(cat "$scratch/tobrin.status"))"
grep -q '^RecentOutputFolder=' "$scratch/home/.config/Tobrin/Tobrin.ini" 2>/dev/null ||
  fail "installed Tobrin wrote no settings into ~/.config/Tobrin/Tobrin.ini"
written="$(find "$scratch/root" -newer "$scratch/stamp")"
[ -z "$written" ] || fail "installed Tobrin wrote into the installed tree: $written"
echo "installed Tobrin settings: ok"
