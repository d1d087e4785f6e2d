#!/usr/bin/env bash
# The archive recipe run as a user runs it: packaging/batch/halvane-batch
# (GNU parallel on this machine) over the shared corpus and the sample.
#  1. a first pass converts every file (the encrypted one fails: no
#     password), one report line each;
#  2. a second pass converts nothing: every finished file is reported
#     skipped, the failed one fails again, no output file changes;
#  3. a pass into a fresh folder is killed (every process of it, with
#     SIGKILL) when half the files have their report line: every destination folder that exists
#     then is complete; a further pass finishes the rest, skipping what was
#     done, and the result equals the first pass's;
#  4. the several-machine form on this machine (SSHLOGIN=:) run twice: with
#     its job log the second run starts only the file that failed.
# The Slurm script and the Kubernetes manifest are checked for syntax only.
#
#   recipe_test.sh HALVANE CORPUS SAMPLE BATCHDIR
#
# Exit 77 (skipped) without GNU parallel or python3's yaml, a failure under
# CI=true, where scripts/install-deps.sh has installed them.
set -euo pipefail
halvane=$1 corpus=$2 sample=$3 batch=$4

fail() { echo "FAIL: $*"; exit 1; }
skip() {
  case "${CI:-}" in true | 1) fail "$1 (a skip for a missing package fails under CI)" ;; esac
  echo "SKIP: $1"
  exit 77
}

bash -n "$batch/halvane-batch" || fail "halvane-batch: syntax"
bash -n "$batch/slurm-array.sh" || fail "slurm-array.sh: syntax"
/usr/bin/python3 -c 'import yaml' 2>/dev/null || skip "python3-yaml missing"
/usr/bin/python3 - "$batch/kubernetes-indexed-job.yaml" <<'PY' || fail "the Kubernetes manifest"
import sys, yaml
job = yaml.safe_load(open(sys.argv[1]))
spec = job["spec"]
assert job["kind"] == "Job" and spec["completionMode"] == "Indexed", "not an Indexed Job"
env = {e["name"]: e["value"] for e in spec["template"]["spec"]["containers"][0]["env"]}
assert env["TASKS"] == str(spec["completions"]), "TASKS differs from completions"
PY
command -v parallel >/dev/null || skip "GNU parallel missing"

tmp=$(mktemp -d /tmp/halvane_recipe_XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/src/corpus"
cp "$sample" "$tmp/src/sample.pdf"
if [ -d "$corpus" ]; then
  for f in "$corpus"/*.pdf; do ln -s "$f" "$tmp/src/corpus/"; done
fi
(cd "$tmp/src" && find -L . -name '*.pdf' -printf '%P\n' | sort) >"$tmp/list"
files=$(wc -l <"$tmp/list")
echo "$files files"

# New report lines of the folder $1 since line $2, as "source status" lines.
statuses() {
  cat "$1"/_batch/reports/*.jsonl | tail -n +"$(($2 + 1))" | /usr/bin/python3 -c '
import json, sys
for line in sys.stdin:
    r = json.loads(line)
    src = r["source"].split("/src/", 1)[1]
    print(src, r["status"], r["pages_converted"], r["pages_asked"], r["error"] or "")
' | sort
}
report_lines() { cat "$1"/_batch/reports/*.jsonl 2>/dev/null | wc -l; }
# Checksums of every converted file below $1 (reports and job logs left out).
tree_sums() { (cd "$1" && find . -path ./_batch -prune -o -type f -print0 | sort -z | xargs -0 sha256sum); }
batch() { HALVANE="$halvane" JOBS=2 "$batch/halvane-batch" "$tmp/list" "$tmp/src" "$@"; }
expected_failure() { [[ "$1" == *password* ]]; }

echo "== pass 1"
batch "$tmp/out1" || echo "parallel: $? failed"
statuses "$tmp/out1" 0 | tee "$tmp/pass1"
[ "$(wc -l <"$tmp/pass1")" -eq "$files" ] || fail "pass 1: not one line per file"
while read -r src status converted asked rest; do
  if expected_failure "$src"; then
    [ "$status" = failed ] && [ "$rest" = "Incorrect password" ] || fail "pass 1: $src $status"
  else
    [ "$status" = converted ] && [ "$converted" = "$asked" ] || fail "pass 1: $src $status"
    [ -f "$tmp/out1/${src%.pdf}/index.html" ] || fail "pass 1: $src has no index.html"
  fi
done <"$tmp/pass1"
tree_sums "$tmp/out1" >"$tmp/sums1"

echo "== pass 2"
before=$(report_lines "$tmp/out1")
batch "$tmp/out1" || echo "parallel: $? failed"
statuses "$tmp/out1" "$before" | tee "$tmp/pass2"
[ "$(wc -l <"$tmp/pass2")" -eq "$files" ] || fail "pass 2: not one line per file"
while read -r src status converted asked rest; do
  if expected_failure "$src"; then
    [ "$status" = failed ] || fail "pass 2: $src $status"
  else
    [ "$status" = skipped ] && [ "$converted" = 0 ] || fail "pass 2: $src $status"
  fi
done <"$tmp/pass2"
tree_sums "$tmp/out1" | cmp -s - "$tmp/sums1" || fail "pass 2 changed the output"

echo "== pass 3, killed halfway"
JOBS=1 setsid bash -c 'HALVANE="$0" JOBS=1 "$1/halvane-batch" "$2/list" "$2/src" "$2/out2"' \
  "$halvane" "$batch" "$tmp" >/dev/null 2>&1 &
leader=$!
for _ in $(seq 6000); do
  [ "$(report_lines "$tmp/out2")" -ge $((files / 2)) ] && break
  kill -0 "$leader" 2>/dev/null || break
  sleep 0.01
done
# As a machine that dies: every process of the session at once, by id
# (parallel puts each job in a process group of its own), stopped first so
# that none starts another.
for _ in 1 2 3 4 5; do
  pids=$(ps -o pid= -s "$leader" | tr '\n' ' ')
  [ -n "${pids// /}" ] || break
  kill -STOP $pids 2>/dev/null || true
  kill -KILL $pids 2>/dev/null || true
  sleep 0.1
done
wait "$leader" 2>/dev/null || true
done_before=$(report_lines "$tmp/out2")
echo "killed after $done_before report lines;" \
  "$(find "$tmp/out2" -maxdepth 2 -name '.*.halvane-partial-*' | wc -l) partial folders left"
[ "$done_before" -lt "$files" ] || fail "pass 3 ended before it was killed"
# Every folder that exists is finished: the same files as pass 1 wrote.
finished=0
while read -r src; do
  dest="$tmp/out2/${src%.pdf}"
  [ -e "$dest" ] || continue
  finished=$((finished + 1))
  diff -r "$tmp/out1/${src%.pdf}" "$dest" >/dev/null || fail "pass 3: $dest is not complete"
done <"$tmp/list"
echo "$finished destinations finished, the rest absent"

echo "== pass 4, finishing pass 3"
batch "$tmp/out2" || echo "parallel: $? failed"
statuses "$tmp/out2" "$done_before" | tee "$tmp/pass4"
converted=$(grep -c ' converted ' "$tmp/pass4" || true)
skipped=$(grep -c ' skipped ' "$tmp/pass4" || true)
echo "pass 4: $converted converted, $skipped skipped"
[ "$skipped" -eq "$finished" ] || fail "pass 4 skipped $skipped, not the $finished finished"
[ "$converted" -gt 0 ] || fail "pass 4 converted nothing"
tree_sums "$tmp/out2" | cmp -s - "$tmp/sums1" || fail "pass 3 and 4 differ from pass 1"
leftovers=$(find "$tmp/out2" -name '.*.halvane-*' | wc -l)
[ "$leftovers" -eq 0 ] || fail "partial folders left: $leftovers"

echo "== the several-machine form (SSHLOGIN=: is this machine), run twice"
SSHLOGIN=: batch "$tmp/out3" || echo "parallel: $? failed"
[ "$(report_lines "$tmp/out3")" -eq "$files" ] || fail "first run: not one line per file"
SSHLOGIN=: batch "$tmp/out3" || echo "parallel: $? failed"
statuses "$tmp/out3" "$files" | tee "$tmp/pass6"
# The job log starts only what failed: the encrypted file, again.
[ "$(wc -l <"$tmp/pass6")" -eq 1 ] && grep -q 'password.* failed ' "$tmp/pass6" ||
  fail "the job log did not resume only the failed file"
tree_sums "$tmp/out3" | cmp -s - "$tmp/sums1" || fail "the several-machine form differs"
echo "PASS"
