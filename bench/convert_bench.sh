#!/usr/bin/env bash
# Converts a list of PDFs with halvane and, on the same files in the same
# run, with "pdftohtml -c" from poppler-utils; prints pages per second and
# peak memory (largest resident set of one conversion) of each, and the
# ratios. It also times "pdftoppm -r 100 -jpeg -jpegopt quality=100" (page
# pictures only, at halvane's resolution and quality) on the same files and
# prints halvane's time as a multiple of it. Files that either program fails to convert are listed and left out
# of both totals, so the two figures always cover the same pages.
#
# usage: bench/convert_bench.sh [-b path/to/halvane] [-r rounds] [file.pdf ...]
# Default files: every PDF of the shared corpus ($HALVANE_CORPUS, else
# ../shared/corpus beside the repository root). Default halvane:
# build/engine/halvane.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_lib.sh"
halvane="$root/build/engine/halvane"
rounds=1
while getopts "b:r:h" opt; do
  case $opt in
    b) halvane=$OPTARG ;;
    r) rounds=$OPTARG ;;
    *) sed -n '2,12p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

if (($# == 0)); then
  corpus=$(corpus_folder) || exit 2
  set -- "$corpus"/*.pdf
fi
need_halvane
need_programs pdftohtml pdftoppm /usr/bin/time

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run_one <name> <command...>: prints "<seconds> <peak KiB>" or "fail".
run_one() {
  local out="$work/time.txt"
  if /usr/bin/time -f "%e %M" -o "$out" "$@" >"$work/log.txt" 2>&1; then
    cat "$out"
  else
    echo fail
  fi
}

h_sec=0; h_peak=0; p_sec=0; p_peak=0; t_sec=0; pages=0
printf "%-36s %5s %10s %10s %10s %10s %10s\n" file pages "halv s" "halv MiB" "p2h s" "p2h MiB" "ppm s"
for pdf in "$@"; do
  name=$(basename "$pdf")
  n=$(pdfinfo "$pdf" 2>/dev/null | awk '/^Pages:/ {print $2}') || n=""
  if [ -z "$n" ]; then
    printf "%-36s skipped (pdfinfo cannot read it)\n" "$name"; continue
  fi
  hs=0; hm=0; ps=0; pm=0; ts=0; failed=""
  for ((r = 0; r < rounds; r++)); do
    rm -rf "$work/h" "$work/p"; mkdir -p "$work/h" "$work/p"
    res=$(run_one "$halvane" --src="$pdf" --dest="$work/h")
    [ "$res" = fail ] && { failed="halvane"; break; }
    read -r s m <<<"$res"
    hs=$(awk -v a="$hs" -v b="$s" 'BEGIN{print a+b}'); ((m > hm)) && hm=$m
    res=$(run_one pdftohtml -c -q "$pdf" "$work/p/out")
    [ "$res" = fail ] && { failed="pdftohtml"; break; }
    read -r s m <<<"$res"
    ps=$(awk -v a="$ps" -v b="$s" 'BEGIN{print a+b}'); ((m > pm)) && pm=$m
    rm -rf "$work/t"; mkdir -p "$work/t"
    res=$(run_one pdftoppm -r 100 -jpeg -jpegopt quality=100 "$pdf" "$work/t/page")
    [ "$res" = fail ] && { failed="pdftoppm"; break; }
    read -r s m <<<"$res"
    ts=$(awk -v a="$ts" -v b="$s" 'BEGIN{print a+b}')
  done
  if [ -n "$failed" ]; then
    printf "%-36s %5s   left out: %s failed\n" "$name" "$n" "$failed"; continue
  fi
  printf "%-36s %5d %10.2f %10.1f %10.2f %10.1f %10.2f\n" "$name" "$n" "$hs" "$(awk -v m="$hm" 'BEGIN{print m/1024}')" \
    "$ps" "$(awk -v m="$pm" 'BEGIN{print m/1024}')" "$ts"
  pages=$((pages + n * rounds))
  h_sec=$(awk -v a="$h_sec" -v b="$hs" 'BEGIN{print a+b}')
  p_sec=$(awk -v a="$p_sec" -v b="$ps" 'BEGIN{print a+b}')
  t_sec=$(awk -v a="$t_sec" -v b="$ts" 'BEGIN{print a+b}')
  ((hm > h_peak)) && h_peak=$hm
  ((pm > p_peak)) && p_peak=$pm
done

((pages > 0)) || { echo "nothing converted" >&2; exit 1; }
awk -v pages="$pages" -v hs="$h_sec" -v ps="$p_sec" -v ts="$t_sec" -v hm="$h_peak" -v pm="$p_peak" 'BEGIN {
  # /usr/bin/time has 10 ms resolution; keep a zero time from dividing.
  if (hs < 0.01) hs = 0.01; if (ps < 0.01) ps = 0.01; if (ts < 0.01) ts = 0.01;
  hr = pages / hs; pr = pages / ps;
  printf "\n%-12s %8s %12s %14s\n", "", "pages", "pages/s", "peak MiB";
  printf "%-12s %8d %12.1f %14.1f\n", "halvane", pages, hr, hm / 1024;
  printf "%-12s %8d %12.1f %14.1f\n", "pdftohtml -c", pages, pr, pm / 1024;
  printf "ratio halvane/pdftohtml: speed %.2f, peak memory %.2f\n", hr / pr, hm / pm;
  printf "halvane time / pdftoppm -r 100 -jpeg quality 100 time: %.2f\n", hs / ts;
}'
