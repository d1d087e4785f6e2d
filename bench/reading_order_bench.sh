#!/usr/bin/env bash
# What writing rows in reading order costs: converts each PDF with halvane
# as it is and with --row_order=page (the rows in layout order, no reading
# order gathered), the two interleaved run after run so that a busy machine
# slows both alike, and prints per file and in total the wall time and the
# processor time (user + system, all threads) of each, and their ratios
# (default / --row_order=page). The reading order's target is a wall-time
# ratio of at most 1.05 on an otherwise idle machine. Default files: the
# shared corpus and the book of bench/book_bench.sh (114 pages; needs
# pdflatex, package texlive-latex-base with texlive-fonts-recommended).
#
# usage: bench/reading_order_bench.sh [-b path/to/halvane] [-r rounds] [file.pdf ...]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_lib.sh"
halvane="$root/build/engine/halvane"
rounds=5
while getopts "b:r:h" opt; do
  case $opt in
    b) halvane=$OPTARG ;;
    r) rounds=$OPTARG ;;
    *) sed -n '2,12p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
need_halvane
need_programs /usr/bin/time

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if (($# == 0)); then
  corpus=$(corpus_folder) || exit 2
  need_programs pdflatex python3
  python3 "$root/bench/make_book_tex.py" 14 >"$work/book.tex"
  (cd "$work" && pdflatex -interaction=batchmode book.tex >/dev/null 2>&1) ||
    { echo "pdflatex could not set the book (see $work/book.log)" >&2; trap - EXIT; exit 1; }
  set -- "$corpus"/*.pdf "$work/book.pdf"
fi

# run_one <pdf> [option]: prints "<wall s> <processor s>"; the corpus's
# encrypted document opens with its password.
run_one() {
  local pdf=$1 extra=()
  shift
  case $(basename "$pdf") in *password*) extra=(--pswd=openpassword) ;; esac
  rm -rf "$work/out"
  /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$halvane" --src="$pdf" --dest="$work/out" \
    "${extra[@]}" "$@" >/dev/null 2>&1 || { echo "halvane failed on $pdf $*" >&2; exit 1; }
  awk '{print $1, $2 + $3}' "$work/time.txt"
}

printf "%-36s %9s %9s %9s %9s %7s %7s\n" file "wall s" "page s" "cpu s" "page s" wall cpu
tw=0; tp=0; cw=0; cp=0
for pdf in "$@"; do
  w=0; p=0; c=0; q=0
  for ((r = 0; r < rounds; r++)); do
    read -r a b <<<"$(run_one "$pdf")"
    read -r x y <<<"$(run_one "$pdf" --row_order=page)"
    w=$(awk -v s="$w" -v v="$a" 'BEGIN{print s+v}'); c=$(awk -v s="$c" -v v="$b" 'BEGIN{print s+v}')
    p=$(awk -v s="$p" -v v="$x" 'BEGIN{print s+v}'); q=$(awk -v s="$q" -v v="$y" 'BEGIN{print s+v}')
  done
  awk -v n="$(basename "$pdf")" -v w="$w" -v p="$p" -v c="$c" -v q="$q" 'BEGIN {
    # /usr/bin/time has 10 ms resolution; keep a zero time from dividing.
    printf "%-36s %9.2f %9.2f %9.2f %9.2f %7.3f %7.3f\n", n, w, p, c, q,
      w / (p < 0.01 ? 0.01 : p), c / (q < 0.01 ? 0.01 : q) }'
  tw=$(awk -v s="$tw" -v v="$w" 'BEGIN{print s+v}'); tp=$(awk -v s="$tp" -v v="$p" 'BEGIN{print s+v}')
  cw=$(awk -v s="$cw" -v v="$c" 'BEGIN{print s+v}'); cp=$(awk -v s="$cp" -v v="$q" 'BEGIN{print s+v}')
done
awk -v w="$tw" -v p="$tp" -v c="$cw" -v q="$cp" 'BEGIN {
  printf "%-36s %9.2f %9.2f %9.2f %9.2f %7.3f %7.3f\n", "all", w, p, c, q,
    w / (p < 0.01 ? 0.01 : p), c / (q < 0.01 ? 0.01 : q) }'
