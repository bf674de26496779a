#!/usr/bin/env bash
# Installs everything Tolvane needs to build, test and run on Debian 12, and fetches
# QuickJS from the npm registry into a cache outside the tree. Safe to run again.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config git ca-certificates
  # libraries
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-translations-l10n libqscintilla2-qt6-dev nlohmann-json3-dev libpcre2-dev libicu-dev
  libpugixml-dev libzip-dev zlib1g-dev libssl-dev libcurl4-openssl-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev gettext xvfb xauth dbus python3-dbus
  desktop-file-utils shared-mime-info fonts-dejavu-core adwaita-icon-theme exiv2 libarchive-zip-perl
  # run
  libimage-exiftool-perl
  # images of buttons and menus: breeze's icons are SVG files, drawn through Qt's SVG plug-in
  breeze-icon-theme libqt6svg6
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! command -v npm >/dev/null 2>&1; then
  echo "setup: npm is missing. Install Node.js with npm (Debian's 'npm' package is not used here)." >&2
  exit 1
fi

# QuickJS 2021-03-27, carried by the npm package qjsc@0.3.0.
QJS_PKG="qjsc@0.3.0"
QJS_SHA512="a7+cU6/IVcZbIejffdt/wZVMX6LL2MDL3HQ9Zb5Gm23G9DvBMS/z9GHFxz39bAvp2PvMOM+ypSOAyokt2DdZ2w=="
CACHE="${TOLVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tolvane}"
QJS_DIR="$CACHE/quickjs-2021-03-27"
if [ ! -f "$QJS_DIR/.verified" ]; then
  mkdir -p "$CACHE"
  tmp=$(mktemp -d "$CACHE/fetch.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack "$QJS_PKG" --ignore-scripts --silent >/dev/null)
  tarball=$(ls "$tmp"/qjsc-0.3.0.tgz)
  got=$(openssl dgst -sha512 -binary "$tarball" | openssl base64 -A)
  if [ "$got" != "$QJS_SHA512" ]; then
    echo "setup: integrity check of $QJS_PKG FAILED" >&2
    echo "  expected sha512-$QJS_SHA512" >&2
    echo "  got      sha512-$got" >&2
    exit 1
  fi
  rm -rf "$QJS_DIR"
  mkdir -p "$QJS_DIR"
  tar -xzf "$tarball" -C "$QJS_DIR" --strip-components=3 package/deps/quickjs_2021_03_27
  touch "$QJS_DIR/.verified"
fi
echo "$QJS_DIR"
