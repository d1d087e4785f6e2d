#!/usr/bin/env bash
# How the cost of one page grows with what is on it. Generates pages with
# 3,000 to 48,000 pieces with make_dense_pdf (touching, spaced and turned
# text strings; turned columns of 0.7-point type; words strewn at random;
# a wide table of numbers; stair-stepped words with a pile; thin rules;
# small images), converts each with halvane and with "pdftohtml -c" (best
# of N runs each) and prints processor milliseconds per 1,000 pieces, the
# growth of halvane's figure from a quarter of the pieces to the full count
# (1.00 = linear) and halvane's time as a multiple of pdftohtml's, and
# halvane's peak resident memory with its growth per piece over the same
# span (below 1.00: the fixed part still counts). A benchmark, not a test.
#
# usage: bench/scaling.sh [-b build-dir] [-r runs] [-k "kinds"] [-s "sizes"]
# Defaults: build/, 2 runs, all kinds, sizes "3000 6000 12000 24000 48000".
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_lib.sh"
build="$root/build"
runs=2
kinds="touching spaced turned fineturned random table stairs rules images"
sizes="3000 6000 12000 24000 48000"
while getopts "b:r:k:s:h" opt; do
  case $opt in
    b) build=$OPTARG ;;
    r) runs=$OPTARG ;;
    k) kinds=$OPTARG ;;
    s) sizes=$OPTARG ;;
    *) sed -n '2,13p' "$0"; exit 2 ;;
  esac
done

halvane="$build/engine/halvane"
gen="$build/bench/make_dense_pdf"
need_halvane
[ -x "$gen" ] || { echo "make_dense_pdf not found at $gen (build the project)" >&2; exit 2; }
need_programs pdftohtml /usr/bin/time

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# best_ms <command...>: the smallest processor time (user + system, all
# threads) of $runs runs in milliseconds, or "fail", and the largest peak
# resident memory of those runs in KiB ("fail" when a run failed). Processor
# time rather than wall time, so that other work on the machine disturbs it
# less.
best_ms() {
  local best="" ms kb peak=0
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/out"; mkdir -p "$work/out"
    /usr/bin/time -f "%U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>&1 || { echo fail fail; return; }
    read -r ms kb < <(awk '{ printf "%d %d\n", ($1 + $2) * 1000, $3 }' "$work/time.txt")
    if [ -z "$best" ] || ((ms < best)); then best=$ms; fi
    ((kb > peak)) && peak=$kb
  done
  echo "$best $peak"
}

per_k() { awk -v ms="$1" -v n="$2" 'BEGIN { if (ms == "fail") print "fail"; else printf "%.1f", ms * 1000 / n }'; }

printf "%-10s %7s %10s %10s %12s %12s %8s %8s %9s %8s\n" kind pieces "halv ms" "p2h ms" "halv ms/1k" "p2h ms/1k" "growth" "vs p2h" "halv MiB" "mem gr"
for kind in $kinds; do
  declare -A perk=() mib=()
  for n in $sizes; do
    pdf="$work/$kind-$n.pdf"
    "$gen" "$kind" "$n" "$pdf"
    read -r h hkb < <(best_ms "$halvane" --src="$pdf" --dest="$work/out")
    read -r p _ < <(best_ms pdftohtml -c -q "$pdf" "$work/out/p")
    hk=$(per_k "$h" "$n"); pk=$(per_k "$p" "$n")
    perk[$n]=$hk
    growth="-"
    q=$((n / 4))
    if [ -n "${perk[$q]:-}" ] && [ "$hk" != fail ] && [ "${perk[$q]}" != fail ]; then
      growth=$(awk -v a="$hk" -v b="${perk[$q]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    fi
    hm=$(awk -v kb="$hkb" 'BEGIN { if (kb == "fail") print "fail"; else printf "%.1f", kb / 1024 }')
    mib[$n]=$hm
    memgrowth="-"
    if [ -n "${mib[$q]:-}" ] && [ "$hm" != fail ] && [ "${mib[$q]}" != fail ]; then
      memgrowth=$(awk -v a="$hm" -v b="${mib[$q]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b / 4 : 0) }')
    fi
    ratio=$(awk -v h="$h" -v p="$p" 'BEGIN { if (h == "fail" || p == "fail") print "-"; else printf "%.2f", h / (p > 0 ? p : 1) }')
    printf "%-10s %7d %10s %10s %12s %12s %8s %8s %9s %8s\n" "$kind" "$n" "$h" "$p" "$hk" "$pk" "$growth" "$ratio" "$hm" "$memgrowth"
  done
  unset perk mib
done
