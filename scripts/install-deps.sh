#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the installed
# programs need, when missing. Works on a minimal Debian 12 (debootstrap
# --variant=minbase): nothing here relies on recommended packages.
# Runs unattended (no prompts); needs root or sudo. Package names given as
# arguments are installed too (tools used by hand, e.g. the fuzzing build's).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config ccache file
  libpoppler-private-dev libpoppler-dev poppler-utils
  libfreetype-dev libfontconfig-dev libjpeg62-turbo-dev libbrotli-dev
  qt6-base-dev qt6-base-dev-tools libqpdf-dev qpdf
  googletest libgtest-dev valgrind opentype-sanitizer
  chromium firefox-esr xvfb xauth x11-utils fonts-noto-color-emoji
  # Pages in right-to-left and shaped scripts for the browser test.
  pango1.0-tools fonts-noto-core
  desktop-file-utils appstream lintian man-db groff-base
  ca-certificates
  # The archive recipes (packaging/batch): GNU parallel runs them, python3's
  # YAML parser checks the Kubernetes manifest.
  parallel python3 python3-yaml
)
# What the installed programs need at run time (also the .deb's dependencies).
while read -r p; do
  [[ -z "$p" || "$p" == \#* ]] || packages+=("$p")
done <"$here/../packaging/runtime-packages.txt"
# Node.js and npm drive the browser test; a machine that already has them
# (from any source) keeps its own. Debian 12's own nodejs is 18, which the
# pinned playwright-core supports.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
