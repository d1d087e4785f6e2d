#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, when missing.
# Runs unattended (no prompts); needs root or sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  libpoppler-private-dev libpoppler-dev poppler-utils
  libcairo2-dev libfreetype-dev libfontconfig-dev libjpeg62-turbo-dev
  fonts-liberation fonts-liberation2
  qt6-base-dev qt6-base-dev-tools libqpdf-dev qpdf
  googletest libgtest-dev
  chromium xvfb xauth
)
# Node.js and npm drive the browser test; a machine that already has them
# (from any source) keeps its own.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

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
