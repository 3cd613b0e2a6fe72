#!/usr/bin/env bash
# Regenerates the psdscan test fixtures in this folder: a JPEG thumbnail and
# PSD files written by ImageMagick and by ag-psd (npm), then expected.json from
# ag-psd's reader. ag-psd is installed under bench/psdscan/node_modules; it is
# never needed to build or test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
modules=$root/bench/psdscan
if [ ! -d "$modules/node_modules/ag-psd" ]; then
  (cd "$modules" && npm install --no-audit --no-fund)
fi
cd "$here"

# Thumbnails: baseline, progressive, grayscale and Adobe CMYK JPEG streams.
convert -size 32x24 gradient:red-blue -quality 90 thumb.jpg
convert -size 32x24 gradient:yellow-green -interlace JPEG -quality 90 thumb-progressive.jpg
convert -size 32x24 gradient:white-black -colorspace Gray -quality 90 thumb-gray.jpg
convert -size 32x24 xc:'rgb(200,40,10)' -colorspace CMYK -quality 95 thumb-cmyk.jpg

# Plain layered files from ImageMagick: the first image is the composite,
# the others are the layers (names from their labels).
layers=(
  -size 40x30 xc:'#f0e8d8'
  \( -size 40x30 xc:none -fill red -draw 'rectangle 2,2 20,12' -set label "red box" \)
  \( -size 16x8 xc:'rgba(0,128,255,0.5)' -set label "blue half" -repage +10+15 \)
  \( -size 7x5 xc:green -set label "green" -repage +30+3 \)
)
convert "${layers[@]}" -type TrueColorAlpha -depth 8 -compress RLE im-rle.psd
convert "${layers[@]}" -type TrueColorAlpha -depth 8 -compress None im-raw.psd
convert "${layers[@]}" -type TrueColorAlpha -depth 16 -compress RLE im-16bit.psd

NODE_PATH=$modules/node_modules node "$here/make-fixtures.js"
ls -l "$here"/*.psd
