#!/usr/bin/env bash
# A book-length document through bench/convert_bench.sh: writes the LaTeX
# source of about 117 pages of running text in Computer Modern (chapters,
# sections, footnotes, mathematics, lists, a table and a ruled box each;
# bench/make_book_tex.py), sets it with pdflatex and times halvane against
# "pdftohtml -c" and "pdftoppm -r 100 -jpeg quality 100" on it, in the same
# run. The last line is halvane's time as a multiple of pdftoppm's. Needs
# pdflatex (package texlive-latex-base, with texlive-fonts-recommended for
# Type 1 Computer Modern); a benchmark, not a test.
#
# usage: bench/book_bench.sh [-b path/to/halvane] [-r rounds] [-c chapters]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_lib.sh"
halvane="$root/build/engine/halvane"
rounds=3
chapters=14
while getopts "b:r:c:h" opt; do
  case $opt in
    b) halvane=$OPTARG ;;
    r) rounds=$OPTARG ;;
    c) chapters=$OPTARG ;;
    *) sed -n '2,11p' "$0"; exit 2 ;;
  esac
done
need_halvane
need_programs pdflatex python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/make_book_tex.py" "$chapters" >"$work/book.tex"
(cd "$work" && pdflatex -interaction=batchmode book.tex >/dev/null 2>&1) ||
  { echo "pdflatex could not set the book (see $work/book.log)" >&2; trap - EXIT; exit 1; }
bash "$root/bench/convert_bench.sh" -b "$halvane" -r "$rounds" "$work/book.pdf"
