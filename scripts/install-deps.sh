#!/usr/bin/env bash
# Installs what Brelvin needs on Debian 12: to build and run it (no
# argument), or to build it and run every test and check (--tests).
# Runs as root (or through sudo when available); safe to run again.
#
#   scripts/install-deps.sh [--tests]
set -euo pipefail

# Building the package and running it.
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libtiff-dev zlib1g-dev libminizip-dev libminizip1
  libjpeg62-turbo-dev libpng-dev libgif-dev
  libsane-dev libsane1
  libxml2-dev libcurl4-openssl-dev libmicrohttpd-dev libgmime-3.0-dev
  libtesseract-dev libleptonica-dev tesseract-ocr-eng tesseract-ocr-osd libzxing-dev
  libfreetype-dev fonts-dejavu-core libglib2.0-dev
)
# The tests, the readers that judge every file, the sanitizers' and the
# fuzzers' compiler, the package checks and the benchmarks' yardsticks.
test_packages=(
  sane-utils iproute2
  libgtest-dev libgmock-dev libbenchmark-dev
  libwmf-bin emf2svg libtiff-tools qpdf poppler-utils unzip libxml2-utils
  pngcheck libpng-tools imagemagick fonts-dejavu-core fonts-wqy-microhei netpbm
  libjpeg-turbo-progs
  mupdf-tools ghostscript libgdk-pixbuf2.0-bin
  locales lintian
  clang libclang-rt-14-dev clang-format
  scanbd systemd
  xvfb x11-utils dunst dbus-daemon at-spi2-core libatspi2.0-dev
  debootstrap
)
tests=false
case "${1:-}" in
  --tests) tests=true; packages+=("${test_packages[@]}") ;;
  "") ;;
  *) echo "usage: scripts/install-deps.sh [--tests]" >&2; exit 2 ;;
esac

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "install-deps: run as root (or install sudo) to install: ${packages[*]}" >&2
    exit 1
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -ne 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A locale that writes numbers with a decimal comma, for the tests that
# check that device options are read the same in every locale.
if "$tests" && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${as_root[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
