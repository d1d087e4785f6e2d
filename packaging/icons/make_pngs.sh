#!/usr/bin/env bash
# Renders tobrin.svg into the PNG sizes of the hicolor theme (png/N/tobrin.png)
# with Debian's chromium. Run after changing the SVG; the PNGs are committed.
set -euo pipefail
cd "$(dirname "$0")"
page="$(mktemp --suffix=.html)"
trap 'rm -f "$page"' EXIT
for n in 16 24 32 48 64 128 256; do
  printf '<html><body style="margin:0;background:transparent"><img src="file://%s/tobrin.svg" style="width:%dpx;height:%dpx;display:block"></body></html>\n' \
    "$PWD" "$n" "$n" >"$page"
  mkdir -p "png/$n"
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars \
    --default-background-color=00000000 --window-size="$n,$n" \
    --screenshot="png/$n/tobrin.png" "$page" >/dev/null 2>&1
done
