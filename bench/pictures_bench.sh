#!/usr/bin/env bash
# What pictures cost: makes documents whose pictures declare far more than
# they hold (a 20000 x 20000 image, a 30000 x 30000 stencil mask turned a
# quarter), a turned mask full of data and a page of picture kinds in every
# orientation (bench/make_picture_pdfs.py), and times them with
# convert_bench.sh: halvane's seconds and peak memory beside pdftohtml's and
# pdftoppm's. A benchmark, not a test.
#
# usage: bench/pictures_bench.sh [-b path/to/halvane] [-r rounds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/make_picture_pdfs.py" "$work"
bash "$root/bench/convert_bench.sh" "$@" "$work"/*.pdf
