#!/usr/bin/env bash
# Compares the words of the HTML that halvane writes with the words pdftotext
# reads from the same PDFs: exact-token recall (how many of pdftotext's words
# the HTML has) and precision (how many of the HTML's words pdftotext has),
# per document and pooled over all documents. Tokens are whitespace-split with
# punctuation kept; each word counts as often as it occurs. The HTML text is
# the pages' body with tags removed and character references decoded.
#
# usage: bench/text_check.sh [-b path/to/halvane] [-p password] [file.pdf ...]
# Default files: every PDF of the shared corpus ($HALVANE_CORPUS, else
# ../shared/corpus beside the repository root). Default halvane:
# build/engine/halvane. A file pdftotext cannot open is listed and skipped;
# -p gives a password for encrypted files (tried only when a file needs one).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_lib.sh"
halvane="$root/build/engine/halvane"
password=""
while getopts "b:p:h" opt; do
  case $opt in
    b) halvane=$OPTARG ;;
    p) password=$OPTARG ;;
    *) sed -n '2,14p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

if (($# == 0)); then
  corpus=$(corpus_folder) || exit 2
  set -- "$corpus"/*.pdf
fi
need_halvane
need_programs pdftotext python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

list="$work/list.txt"
: >"$list"
for pdf in "$@"; do
  name=$(basename "$pdf")
  dir="$work/$name"
  mkdir -p "$dir/html"
  pw=()
  if ! pdftotext -q "$pdf" "$dir/ref.txt" 2>/dev/null; then
    if [ -n "$password" ] && pdftotext -q -upw "$password" "$pdf" "$dir/ref.txt" 2>/dev/null; then
      pw=(--pswd="$password")
    else
      printf "%-36s skipped (pdftotext cannot read it)\n" "$name"; continue
    fi
  fi
  if ! "$halvane" --src="$pdf" --dest="$dir/html" "${pw[@]}" >"$dir/log.txt" 2>&1; then
    printf "%-36s halvane failed: %s\n" "$name" "$(head -c 200 "$dir/log.txt")"
    : >"$dir/ref.txt"  # counted as a document with nothing found
  fi
  printf '%s\t%s\n' "$name" "$dir" >>"$list"
done

python3 - "$list" <<'EOF'
import collections, glob, html, os, re, sys

def html_words(folder):
    words = []
    for page in sorted(glob.glob(os.path.join(folder, "page_*.html"))):
        with open(page, encoding="utf-8", errors="replace") as f:
            text = f.read()
        # Only what the page shows: no head, script or style text.
        text = re.sub(r"(?is)<(head|script|style)\b.*?</\1\s*>", " ", text)
        text = re.sub(r"(?s)<[^>]*>", "", text)
        words += html.unescape(text).split()
    return words

print("%-36s %7s %7s %7s %9s %9s" % ("file", "ref", "html", "same", "recall", "precision"))
pooled = [0, 0, 0]
for line in open(sys.argv[1], encoding="utf-8"):
    name, folder = line.rstrip("\n").split("\t")
    with open(os.path.join(folder, "ref.txt"), encoding="utf-8", errors="replace") as f:
        ref = f.read().split()
    got = html_words(os.path.join(folder, "html"))
    same = sum((collections.Counter(ref) & collections.Counter(got)).values())
    for i, v in enumerate((len(ref), len(got), same)):
        pooled[i] += v
    if not ref and not got:
        print("%-36s %7d %7d %7d %9s %9s" % (name, 0, 0, 0, "-", "-"))
        continue
    r = same / len(ref) if ref else 1.0
    p = same / len(got) if got else 1.0
    print("%-36s %7d %7d %7d %9.3f %9.3f" % (name, len(ref), len(got), same, r, p))
ref, got, same = pooled
print("%-36s %7d %7d %7d %9.3f %9.3f" % ("pooled", ref, got, same,
      same / ref if ref else 1.0, same / got if got else 1.0))
EOF
