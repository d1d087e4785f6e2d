#!/usr/bin/env bash
# Runs halvane under valgrind's memcheck, which (unlike the sanitizer build)
# also sees reads and writes inside the uninstrumented libraries it calls:
# the first page of every PDF of the shared corpus (skipped when absent),
# samples/ and fuzz/seeds/, and the conversions of the tests named in
# MEMCHECK_TESTS below. Uses the normal build in build/ (scripts/build.sh).
#
# Any invalid read or write, or use of uninitialised memory, fails the run:
# its valgrind report is printed and the script exits non-zero. Leaks are
# not counted. The last line is "memcheck: N passed, N failed".
#
#   bash scripts/memcheck.sh            (MEMCHECK_JOBS=2 parallel runs)
#
# Without valgrind it skips, except in CI (CI=true), where it fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
halvane=${HALVANE_BIN:-$root/build/engine/halvane}
tests_bin=$root/build/tests/pdfr_tests
jobs=${MEMCHECK_JOBS:-2}
# Conversions made by tests: their generated documents exercise what the
# sample files may not (soft masks of every sample depth).
MEMCHECK_TESTS='HalvaneRun.SoftMasksOfEveryDepthDrawAsPdftoppmDoes'

if ! command -v valgrind >/dev/null 2>&1; then
  if [[ "${CI:-}" == true || "${CI:-}" == 1 ]]; then
    echo "memcheck: valgrind is missing (scripts/install-deps.sh installs it)" >&2
    echo "memcheck: 0 passed, 1 failed"
    exit 1
  fi
  echo "memcheck: skipped, valgrind is missing"
  exit 0
fi
[[ -x "$halvane" ]] || { echo "memcheck: no $halvane; run scripts/build.sh first" >&2; exit 1; }

corpus=${HALVANE_CORPUS:-$(cd .. && pwd)/shared/corpus}
[[ -d "$corpus" ]] || corpus=$(cd ../.. && pwd)/shared/corpus
inputs=(samples/*.pdf fuzz/seeds/*.pdf)
if [[ -d "$corpus" ]]; then
  inputs+=("$corpus"/*.pdf)
else
  echo "memcheck: no shared corpus, checking samples and seeds only"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/results"

# --error-exitcode marks a run with any error apart from halvane's own
# statuses (0, or 255 for a document it refuses); any other status (a crash,
# the outer timeout) fails too. The page budget lets an overlong page end
# cleanly; the memory budget allows for valgrind's own use.
supp=$root/scripts/memcheck.supp
# At exit valgrind has libc and libstdc++ free their internal buffers, for
# exact leak counts. That clean-up is not thread-safe while halvane's limit
# watchdog thread still runs (it now reads /proc/self/statm without stdio, so
# it no longer touches the stream list). Leaks are not counted here, so the
# clean-up is left out.
vg_opts="-q --error-exitcode=99 --run-libc-freeres=no --run-cxx-freeres=no"
export HALVANE_PAGE_SECONDS=${HALVANE_PAGE_SECONDS:-60}
export HALVANE_MEMORY_MB=${HALVANE_MEMORY_MB:-4096}
export work supp halvane vg_opts

# One document, first page only; records "pass" or "fail" and keeps the
# report of a failure.
check_one() {
  local pdf=$1 name out status password=()
  name=$(echo "$pdf" | tr '/' '_')
  out=$work/$name
  # The corpus's locked document opens with this password.
  [[ "$(basename "$pdf")" == *password* ]] && password=(--pswd=openpassword)
  status=0
  # shellcheck disable=SC2086 # vg_opts holds several options
  timeout 300 valgrind $vg_opts --suppressions="$supp" --log-file="$out.vg" \
    "$halvane" --pages=1 "${password[@]}" --src="$pdf" --dest="$out.html" >"$out.log" 2>&1 ||
    status=$?
  if [[ $status -eq 0 || $status -eq 255 ]]; then
    echo pass >"$work/results/$name"
    # Valgrind's own warnings (not errors) are shown, not counted.
    [[ -s "$out.vg" ]] && { echo "memcheck: note on $pdf"; cat "$out.vg"; } >"$out.report"
  else
    echo fail >"$work/results/$name"
    {
      echo "memcheck: FAILED $pdf (status $status)"
      cat "$out.vg"
      tail -n 5 "$out.log"
    } >"$out.report"
  fi
  return 0  # xargs would stop at a failing command
}
export -f check_one

start=$SECONDS
# shellcheck disable=SC2016 # $1 is check_one's argument
printf '%s\0' "${inputs[@]}" | xargs -0 -n 1 -P "$jobs" bash -c 'check_one "$1"' _

# The tests' own conversions, under the same valgrind.
if [[ -n "$MEMCHECK_TESTS" ]]; then
  if [[ -x "$tests_bin" ]]; then
    status=0
    HALVANE_TEST_WRAPPER="valgrind $vg_opts --suppressions=$(printf %q "$supp") \
--log-file=$(printf %q "$work")/tests.%p.vg" \
      "$tests_bin" --gtest_filter="$MEMCHECK_TESTS" >"$work/tests.log" 2>&1 || status=$?
    if [[ $status -eq 0 ]]; then
      echo pass >"$work/results/tests"
      cat "$work"/tests.*.vg >"$work/tests.report" 2>/dev/null || true
    else
      echo fail >"$work/results/tests"
      {
        echo "memcheck: FAILED the tests $MEMCHECK_TESTS (status $status)"
        cat "$work"/tests.*.vg 2>/dev/null || true
        cat "$work/tests.log"
      } >"$work/tests.report"
    fi
  else
    echo fail >"$work/results/tests"
    echo "memcheck: FAILED, no $tests_bin; run scripts/build.sh first" >"$work/tests.report"
  fi
fi

cat "$work"/*.report 2>/dev/null || true
passed=0 failed=0
for r in "$work"/results/*; do
  if [[ "$(cat "$r")" == pass ]]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "memcheck: $((SECONDS - start)) s"
echo "memcheck: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
