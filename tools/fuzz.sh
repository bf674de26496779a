#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs one of them.
#   tools/fuzz.sh NAME [SECONDS]     e.g. tools/fuzz.sh JpegMetaFuzz 900
# The corpus lives in fuzz/corpus-NAME (not tracked); crashes land in fuzz/crashes-NAME.
# A crash found here becomes a small file under tests/data/metadata, replayed by the tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
name="${1:?usage: tools/fuzz.sh NAME [SECONDS]}"
seconds="${2:-900}"

if ! command -v clang++ >/dev/null 2>&1 || ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q 'install ok installed'; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
fi

qjs_dir="$(bash "$root/tools/setup.sh" | tail -n 1)"
build="${TOLVANE_FUZZ_DIR:-$root/build-fuzz}"
# The libraries get coverage and sanitizers too, or the fuzzer would be blind inside them.
san="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DQUICKJS_DIR="$qjs_dir" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_FUZZ=ON -DTOLVANE_TESTS=OFF \
  -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" >/dev/null
cmake --build "$build" --target "$name" --parallel "${FUZZ_BUILD_JOBS:-3}"

corpus="$root/fuzz/corpus-$name"
crashes="$root/fuzz/crashes-$name"
mkdir -p "$corpus" "$crashes"
dict=""
case "$name" in
  Jpeg*) dict="$root/fuzz/jpeg.dict" ;;
  UndoRecord*) dict="$root/fuzz/json.dict" ;;
  Exif*) dict="$root/fuzz/exif.dict" ;;
  Qtff*) dict="$root/fuzz/qtff.dict" ;;
  OOXml*|Odf*) dict="$root/fuzz/office.dict" ;;
  Mp3*) dict="$root/fuzz/id3.dict" ;;
  Flac*) dict="$root/fuzz/flac.dict" ;;
  Aiff*) dict="$root/fuzz/aiff.dict" ;;
  Asf*) dict="$root/fuzz/asf.dict" ;;
  Exe*) dict="$root/fuzz/exe.dict" ;;
  Riff*) dict="$root/fuzz/riff.dict" ;;
  Iptc*) dict="$root/fuzz/iptc.dict" ;;
  Xmp*) dict="$root/fuzz/xmp.dict" ;;
  Png*) dict="$root/fuzz/png.dict" ;;
  Gif*) dict="$root/fuzz/gif.dict" ;;
  Bmp*|Ico*|Psd*) dict="$root/fuzz/image.dict" ;;
  Xcf*) dict="$root/fuzz/xcf.dict" ;;
  Svg*) dict="$root/fuzz/svg.dict" ;;
esac
# Known regression inputs seed the corpus.
if compgen -G "$root/tests/data/metadata/*" >/dev/null; then cp -n "$root"/tests/data/metadata/* "$corpus"/ 2>/dev/null || true; fi
args=(-max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$crashes/")
[ -n "$dict" ] && args+=(-dict="$dict")
"$build/fuzz/$name" "${args[@]}" "$corpus"
