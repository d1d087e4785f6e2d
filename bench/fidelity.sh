#!/usr/bin/env bash
# How close the HTML pages come to the printed page in Chromium: converts
# every PDF with halvane and with "pdftohtml -c" (the same 100-dpi scale),
# measures both with the shared fidcorpus tool, and prints its per-document
# rows and its POOLED row for the two side by side: recall, share of words
# within 3 and 8 page pixels of their printed place, share of words whose
# width is within 15 %, SSIM of the page against pdftoppm -r 100.
# A benchmark, not a test: it takes minutes and needs Chromium.
#
# usage: bench/fidelity.sh [-b path/to/halvane] [-t tools folder] [-o out folder] [file.pdf ...]
# Default files: every PDF of the shared corpus ($HALVANE_CORPUS, else
# ../shared/corpus beside the repository root); default tools:
# ../shared/tools; default halvane: build/engine/halvane. The password-protected
# corpus file is left out (neither program is given its password here).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_lib.sh"
halvane="$root/build/engine/halvane"
tools=${FIDELITY_TOOLS:-}
out=""
while getopts "b:t:o:h" opt; do
  case $opt in
    b) halvane=$OPTARG ;;
    t) tools=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n '2,14p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

[ -n "$tools" ] || tools=$(find_shared tools) || { echo "no measuring tools (use -t)" >&2; exit 2; }
[ -x "$tools/fidcorpus" ] || { echo "fidcorpus not found in $tools" >&2; exit 2; }
if (($# == 0)); then
  corpus=$(corpus_folder) || exit 2
  set --
  for f in "$corpus"/*.pdf; do
    case $(basename "$f") in *password*) continue ;; esac
    set -- "$@" "$f"
  done
fi
need_halvane
need_programs pdftohtml

if [ -z "$out" ]; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi
mkdir -p "$out"
"$tools/fidcorpus" "$halvane" "$out/halvane" "$@" >"$out/halvane.txt"
"$tools/fidcorpus" pdftohtml "$out/pdftohtml" "$@" >"$out/pdftohtml.txt"

echo "ours: $halvane; peer: pdftohtml -c"
python3 - "$out/halvane.txt" "$out/pdftohtml.txt" <<'PY'
import re, sys

def rows(path):
    """name -> {column: value} from fidcorpus' output."""
    got = {}
    for line in open(path):
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "POOLED":
            vals = dict(zip(parts[1::2], parts[2::2]))
            got["POOLED"] = {"words": vals.get("words"), "recall": vals.get("recall"), "<=3px": vals.get("within3"),
                             "<=8px": vals.get("within8"), "w15": vals.get("width15"), "ssim": vals.get("ssim")}
        elif len(parts) >= 3 and parts[1] == "words":
            got[parts[0]] = dict(zip(parts[1::2], parts[2::2]))
        else:
            got[parts[0]] = {"note": " ".join(parts[1:])}
    return got

ours, peer = rows(sys.argv[1]), rows(sys.argv[2])
cols = ["recall", "<=3px", "<=8px", "w15", "ssim"]
print(f"{'':32s} {'words':>6s}  " + "  ".join(f"{c:>15s}" for c in cols))
print(f"{'':32s} {'':>6s}  " + "  ".join(f"{'ours':>7s} {'peer':>7s}" for c in cols))
names = [n for n in ours if n != "POOLED"] + ["POOLED"]
for n in names:
    a, b = ours.get(n, {}), peer.get(n, {})
    if "note" in a or "words" not in a:
        print(f"{n:32s} {a.get('note', 'not measured')}")
        continue
    cells = "  ".join(f"{a.get(c, '-'):>7s} {b.get(c, '-'):>7s}" for c in cols)
    print(f"{n:32s} {a['words']:>6s}  {cells}")
PY
