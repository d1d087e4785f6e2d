#!/usr/bin/env bash
# Slurm job array over an archive: each array task converts its share of
# the file list (every TASKS-th line) with GNU parallel on the cores it was
# given, through halvane-batch. A scheduler handles a few hundred tasks
# better than a million one-file jobs.
#
#   sbatch --array=0-99 packaging/batch/slurm-array.sh LIST SRCROOT OUTROOT
#
# LIST, SRCROOT and OUTROOT as halvane-batch takes them, on storage every
# node sees. Submit the same command again to finish what a failed or
# cancelled array left: finished files are skipped, parallel's job log of
# each task retries what failed. Each node writes its own report,
# OUTROOT/_batch/reports/NODE.jsonl.
#
# Sizing (per core): about 50 pages a second on ordinary documents, and
# some 30 MiB per conversion plus its page picture (README.md, "Converting an
# archive"); HALVANE_MEMORY_MB caps one conversion. The lines below ask for
# 8 cores and 24 GB per task and give a conversion at most 2 GB.
#
#SBATCH --job-name=halvane
#SBATCH --array=0-99
#SBATCH --cpus-per-task=8
#SBATCH --mem=24G
#SBATCH --time=04:00:00
#SBATCH --output=halvane-%A_%a.log
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: sbatch --array=0-N slurm-array.sh LIST SRCROOT OUTROOT" >&2
  exit 2
fi
here=${SLURM_SUBMIT_DIR:-$(pwd)}
batch=${HALVANE_BATCH:-$here/packaging/batch/halvane-batch}

# Task numbers from 0 up to the array's size, whatever --array said.
task=$((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-0}))
tasks=${SLURM_ARRAY_TASK_COUNT:?run this with sbatch --array}

export JOBS=${SLURM_CPUS_PER_TASK:-1}
export HALVANE_MEMORY_MB=${HALVANE_MEMORY_MB:-2048}
export HALVANE_PAGE_SECONDS=${HALVANE_PAGE_SECONDS:-120}
exec "$batch" "$1" "$2" "$3" "$task" "$tasks"
