#!/usr/bin/env bash
# The figures a planner of an archive conversion needs, from the recipe
# itself: runs packaging/batch/halvane-batch over the given PDFs (each
# listed `-c` times, into separate destinations) with `-j` parallel jobs,
# then sums its report lines: pages converted, pages per second of the
# whole run, pages per second of conversion (the runs' own seconds summed:
# one run occupies one core, so this is the rate per core), and the peak
# memory of one process (largest and median).
#
# usage: bench/archive_bench.sh [-b path/to/halvane] [-j jobs] [-c copies] [file.pdf ...]
# Default files: every PDF of the shared corpus; default jobs: one per core;
# default copies: 3. Files that fail (the corpus's encrypted one) are
# counted apart.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_lib.sh"
halvane="$root/build/engine/halvane"
jobs=$(nproc)
copies=3
while getopts "b:j:c:h" opt; do
  case $opt in
    b) halvane=$OPTARG ;;
    j) jobs=$OPTARG ;;
    c) copies=$OPTARG ;;
    *) sed -n '9,13p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if (($# == 0)); then
  corpus=$(corpus_folder) || exit 2
  set -- "$corpus"/*.pdf
fi
need_halvane
need_programs parallel python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((c = 1; c <= copies; c++)); do
  mkdir -p "$work/src/$c"
  for pdf in "$@"; do ln -s "$(cd "$(dirname "$pdf")" && pwd)/$(basename "$pdf")" "$work/src/$c/"; done
done
(cd "$work/src" && find -L . -name '*.pdf' -printf '%P\n') >"$work/list"

start=$(date +%s.%N)
HALVANE="$halvane" JOBS=$jobs "$root/packaging/batch/halvane-batch" \
  "$work/list" "$work/src" "$work/out" >/dev/null 2>&1 || true
end=$(date +%s.%N)

cat "$work/out/_batch/reports/"*.jsonl | python3 -c '
import json, statistics, sys
wall, jobs = float(sys.argv[1]), int(sys.argv[2])
runs = [json.loads(line) for line in sys.stdin]
done = [r for r in runs if r["status"] == "converted"]
pages = sum(r["pages_converted"] for r in done)
run_seconds = sum(r["seconds"] for r in done)
peaks = sorted(r["peak_memory_mib"] for r in done)
print(f"files {len(runs)}: {len(done)} converted, {len(runs) - len(done)} not")
print(f"pages {pages} in {wall:.2f} s with {jobs} jobs: {pages / wall:.1f} pages/s for the run")
print(f"pages per second of one conversion (per core): {pages / run_seconds:.1f}")
print(f"peak memory per process: largest {peaks[-1]:.1f} MiB, median {statistics.median(peaks):.1f} MiB")
' "$(echo "$end - $start" | bc)" "$jobs"
