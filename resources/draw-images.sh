#!/usr/bin/env bash
# Draws the program's pictures with ImageMagick. The build uses the committed
# results, so run this only after changing a picture:
#   resources/draw-images.sh
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# PNGs without timestamps or other metadata, so a redraw only shows in git
# when the pixels change.
png=(-strip -define png:exclude-chunks=date,time)

# ImageMagick writes some XPM colours by name ("gray37"); spell every one as
# #RRGGBB so that any XPM reader takes them. $1: XPM file, $2: array name.
tidy_xpm() {
    local name hex
    for name in $(sed -n 's/^".* c \([A-Za-z][A-Za-z0-9]*\)",$/\1/p' "$1" | sort -u); do
        [[ $name == None ]] && continue
        hex=$(convert xc:"$name" -depth 8 -format '#%[hex:u.p{0,0}]' info:)
        sed -i -e "s/ c $name\",\$/ c ${hex:0:7}\",/" "$1"
    done
    sed -i -e "s/^static const char \*.*\[\] = {/static const char *$2[] = {/" "$1"
}

# The lamps: 8-bit RGB discs on the black of the panel behind them.
lamp() {
    convert -size 64x64 xc:black \
        -fill "$2" -draw 'circle 31.5,31.5 31.5,6' \
        -fill "$3" -draw 'circle 24,22 24,15' -blur 0x3 \
        -resize 16x16 -type TrueColor "${png[@]}" "PNG24:$1"
}
lamp not_connected.png '#c80000' '#ff7060'
lamp connected.png '#00b000' '#80ff80'

# The bulb: yellow glass, grey screw base, on a transparent ground.
convert -size 64x64 xc:none \
    -fill '#ffe030' -stroke '#a08000' -strokewidth 3 -draw 'circle 32,24 32,4' \
    -draw 'polygon 22,38 42,38 38,48 26,48' \
    -stroke none -fill '#fff8c0' -draw 'circle 25,17 25,11' \
    -fill '#909090' -stroke '#505050' -strokewidth 2 -draw 'rectangle 25,48 39,60' \
    -stroke '#505050' -draw 'line 25,52 39,52' -draw 'line 25,56 39,56' \
    -resize 16x16 -channel A -threshold 50% +channel \
    -colors 95 -depth 8 tip16.xpm
tidy_xpm tip16.xpm tip16_xpm

# The program icon: a drum pad of the instrument, drawn once large and scaled
# down to every size of the bundle.
convert -size 512x512 xc:none \
    -fill '#303438' -draw 'roundrectangle 16,16 496,496 80,80' \
    -fill '#c02020' -draw 'circle 256,256 256,60' \
    -fill '#101010' -draw 'circle 256,256 256,110' \
    "$work/icon512.png"
for size in 16 24 32 48 64 96 128 256; do
    convert "$work/icon512.png" -resize ${size}x${size} "${png[@]}" "PNG32:icon${size}.png"
done

# The main window's background, 510 x 290.
convert -size 510x290 xc:'#2a4a8a' \
    -fill black -draw 'roundrectangle 20,140 140,270 14,14' \
    -draw 'roundrectangle 160,80 500,270 14,14' \
    -fill white -font DejaVu-Sans-Bold -pointsize 40 -annotate +20+50 'PELLOR' \
    -pointsize 16 -annotate +190+50 'MANAGER' \
    -pointsize 13 -annotate +66+160 'MIDI' -annotate +218+104 'KIT' -annotate +393+104 'DRUM' \
    +dither -colors 200 -depth 8 background.xpm
tidy_xpm background.xpm background_xpm
