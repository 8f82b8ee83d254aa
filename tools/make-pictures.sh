#!/usr/bin/env bash
# Renders the pictures in resources/ from their SVG sources there: the banner (banner.jpg and
# banner@2x.jpg), the button pictures (compile.bmp and compile@2x.png, close..., browse...) and
# the program icon brassmill.ico. The outputs are committed; run this after changing a source.
# Needs librsvg2-bin, imagemagick, libjpeg-turbo-progs, icoutils and fonts-liberation2.
set -euo pipefail
cd "$(dirname "$0")/../resources"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The banner names its fonts by family; a missing family would quietly fall back to another.
for family in "Liberation Serif" "Liberation Sans" "Liberation Mono"; do
    [ "$(fc-match -f '%{family[0]}' "$family")" = "$family" ] ||
        { echo "font family '$family' is missing (fonts-liberation2)" >&2; exit 1; }
done

# Small pictures drawn on whole pixels stay hard-edged, as pixel art; the 2x ones keep smooth
# edges. White is the buttons' transparent colour, so the BMPs are flattened onto it.
echo 'svg { shape-rendering: crispEdges; }' > "$work/crisp.css"
for name in compile close browse; do
    rsvg-convert --stylesheet "$work/crisp.css" "$name.svg" -o "$work/$name.png"
    convert "$work/$name.png" -background white -alpha remove -type TrueColor \
        -units PixelsPerCentimeter -density 37.8 "BMP3:$name.bmp"
    rsvg-convert --zoom 2 "$name.svg" -o "$name@2x.png"
done

for scale in 1 2; do
    suffix=$([ "$scale" = 1 ] && echo "" || echo "@${scale}x")
    rsvg-convert --zoom "$scale" banner.svg | convert png:- -background black -alpha remove ppm:- |
        cjpeg -quality 92 -sample 1x1 -optimize -outfile "banner$suffix.jpg"
done

# The icon: transparent pixels black (a masked pixel must leave the screen as it is), 32-bit
# with alpha, and 8- and 4-bit with a hard mask on an adaptive or the 16 standard colours.
icon() { # SIZE SOURCE OUTPUT [rsvg-convert options]
    rsvg-convert "${@:4}" -w "$1" -h "$1" "$2" | convert png:- -background black -alpha background "$3"
}
mask() { convert "$1" -channel A -threshold 50% +channel -background black -alpha background "$2"; }
args=()
for size in 48 32 16; do
    source=$([ "$size" = 16 ] && echo brassmill-16.svg || echo brassmill.svg)
    icon "$size" "$source" "$work/flat$size.png" --stylesheet brassmill-16colours.css
    mask "$work/flat$size.png" "$work/4-$size.png"
    args+=(-b 4 "$work/4-$size.png")
done
for size in 128 96 72 64 48 32 24 16; do
    crisp=() && [ "$size" -le 32 ] && crisp=(--stylesheet "$work/crisp.css")
    source=$([ "$size" = 16 ] && echo brassmill-16.svg || echo brassmill.svg)
    icon "$size" "$source" "$work/32-$size.png" "${crisp[@]}"
done
for size in 48 32 16; do
    mask "$work/32-$size.png" "$work/m8-$size.png"
    convert "$work/m8-$size.png" +dither -colors 255 "$work/8-$size.png"
    args+=(-b 8 "$work/8-$size.png")
done
for size in 128 96 72 64 48 32 24 16; do args+=(-b 32 "$work/32-$size.png"); done
icotool --create --output=brassmill.ico "${args[@]}"
