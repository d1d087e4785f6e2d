#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then the engine and
# its tests once more under sanitizers (scripts/sanitize.sh, into build-san/);
# last, halvane under valgrind (scripts/memcheck.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
bash scripts/sanitize.sh
bash scripts/memcheck.sh
