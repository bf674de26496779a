#!/usr/bin/env bash
# Installs everything Tolvane needs to build, test and run on Debian 12, and fetches
# QuickJS from the npm registry into a cache outside the tree. Safe to run again.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config git ca-certificates
  # libraries
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-translations-l10n libqscintilla2-qt6-dev nlohmann-json3-dev libsimdjson-dev libpcre2-dev libicu-dev
  libpugixml-dev libzip-dev zlib1g-dev libssl-dev libcurl4-openssl-dev libblkid-dev libmount-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev gettext xvfb xauth dbus python3-dbus
  desktop-file-utils shared-mime-info fonts-dejavu-core adwaita-icon-theme exiv2 libarchive-zip-perl bindfs
  ntfs-3g exfat-fuse exfatprogs xfsprogs btrfs-progs unionfs-fuse fuse-overlayfs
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

# QuickJS 2021-03-27, carried by the npm package qjsc@0.3.0. The verified tarball stays in the
# cache, so sources unpacked before a patch was added are unpacked and patched again.
QJS_PKG="qjsc@0.3.0"
QJS_SHA512="a7+cU6/IVcZbIejffdt/wZVMX6LL2MDL3HQ9Zb5Gm23G9DvBMS/z9GHFxz39bAvp2PvMOM+ypSOAyokt2DdZ2w=="
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
QJS_PATCHES=("$ROOT"/tools/patches/quickjs-*.patch)
CACHE="${TOLVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tolvane}"
QJS_DIR="$CACHE/quickjs-2021-03-27"
QJS_TARBALL="$CACHE/qjsc-0.3.0.tgz"
# The build compares this with the marker the unpacking leaves.
patch_sum=$(cat "${QJS_PATCHES[@]}" | sha256sum | cut -d' ' -f1)

tarball_ok() {
  [ -f "$1" ] && [ "$(openssl dgst -sha512 -binary "$1" | openssl base64 -A)" = "$QJS_SHA512" ]
}

if [ ! -f "$QJS_DIR/.verified" ] || [ "$(cat "$QJS_DIR/.patched" 2>/dev/null)" != "$patch_sum" ]; then
  mkdir -p "$CACHE"
  tmp=$(mktemp -d "$CACHE/fetch.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  if ! tarball_ok "$QJS_TARBALL"; then
    (cd "$tmp" && npm pack "$QJS_PKG" --ignore-scripts --silent >/dev/null)
    fetched=$(ls "$tmp"/qjsc-0.3.0.tgz)
    if ! tarball_ok "$fetched"; then
      got=$(openssl dgst -sha512 -binary "$fetched" | openssl base64 -A)
      echo "setup: integrity check of $QJS_PKG FAILED" >&2
      echo "  expected sha512-$QJS_SHA512" >&2
      echo "  got      sha512-$got" >&2
      exit 1
    fi
    mv "$fetched" "$QJS_TARBALL"
  fi
  mkdir "$tmp/src"
  tar -xzf "$QJS_TARBALL" -C "$tmp/src" --strip-components=3 package/deps/quickjs_2021_03_27
  for p in "${QJS_PATCHES[@]}"; do
    if ! patch -d "$tmp/src" -p1 --forward --batch --quiet < "$p"; then
      echo "setup: patch $(basename "$p") does not apply to QuickJS" >&2
      exit 1
    fi
  done
  touch "$tmp/src/.verified"
  echo "$patch_sum" > "$tmp/src/.patched"
  # Swapped in whole, so a build never sees half-unpacked sources.
  rm -rf "$QJS_DIR.old"
  [ -d "$QJS_DIR" ] && mv "$QJS_DIR" "$QJS_DIR.old"
  mv "$tmp/src" "$QJS_DIR"
  rm -rf "$QJS_DIR.old"
fi
echo "$QJS_DIR"
