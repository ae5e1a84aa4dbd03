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

# The program icon: the instrument seen from above, a round drum pad with a
# red rim on a dark body with two knobs, drawn once large and scaled down to
# every size of the bundle.
convert -size 512x512 xc:none \
    \( -size 480x480 gradient:'#4a505a-#14171b' \
       \( -size 480x480 xc:black -fill white -draw 'roundrectangle 0,0 479,479 90,90' \) \
       -alpha off -compose copy_opacity -composite \) -geometry +16+16 -compose over -composite \
    -fill none -stroke '#6a7280' -strokewidth 6 -draw 'roundrectangle 19,19 492,492 88,88' \
    -stroke none -fill '#8a0f0f' -draw 'circle 256,280 256,72' \
    -fill '#e02828' -draw 'circle 256,280 256,84' \
    \( -size 512x512 radial-gradient:'#3c3c3c-#0c0c0c' -roll -40-50 \
       \( -size 512x512 xc:black -fill white -draw 'circle 256,280 256,112' \) \
       -alpha off -compose copy_opacity -composite \) -compose over -composite \
    -fill '#c8ccd2' -stroke '#2a2a2a' -strokewidth 4 \
    -draw 'circle 92,82 92,52' -draw 'circle 420,82 420,52' \
    -stroke '#2a2a2a' -strokewidth 8 -draw 'line 92,82 92,56' -draw 'line 420,82 444,70' \
    -stroke none -fill '#40ff60' -draw 'circle 256,42 256,31' \
    "$work/icon512.png"
for size in 16 24 32 48 64 96 128 256; do
    convert "$work/icon512.png" -filter Lanczos -resize ${size}x${size} "${png[@]}" \
        "PNG32:icon${size}.png"
done

# The main window's background, 510 x 290, in the window's client coordinates:
# the controls are placed on its black panels by the XRC document (MIDI
# buttons at x 36, y 170 and 230 with the lamp at 34,210; bank buttons at
# x 183 (Kit) and 363 (Drum), y 118 and 155; status line at y 192, gauge at
# 202,211, Cancel at 283,230).
panels=(-draw 'roundrectangle 18,130 148,276 14,14' -draw 'roundrectangle 155,72 502,276 16,16')
# A DIN plug seen from its end, on a cable from the left edge: $1 = centre y.
plugs=()
plug() {
    local y=$1
    plugs+=(-stroke black -strokewidth 9 -fill none
        -draw "path 'M -10,$((y + 10)) C 25,$((y + 10)) 30,$y 60,$y'"
        -stroke '#101010' -strokewidth 1 -fill '#1a1a1a'
        -draw "roundrectangle 56,$((y - 9)) 82,$((y + 9)) 4,4"
        -stroke '#5a5a5a' -strokewidth 2 -fill '#c8ccd2' -draw "circle 96,$y 96,$((y - 15))"
        -stroke none -fill '#202020' -draw "circle 96,$y 96,$((y - 11))"
        -fill '#d8d8d8'
        -draw "circle 89,$y 89,$((y + 1))" -draw "circle 103,$y 103,$((y + 1))"
        -draw "circle 96,$((y + 7)) 96,$((y + 8))"
        -draw "circle 91,$((y + 5)) 91,$((y + 6))" -draw "circle 101,$((y + 5)) 101,$((y + 6))"
        -fill '#9098a0' -draw "rectangle 95,$((y - 11)) 97,$((y - 8))")
}
plug 84
plug 114
# The coloured panel: blue, brushed by a blurred noise; the black panels cast
# a soft shadow on it.
convert -size 510x290 xc:'#31548f' -seed 1 -attenuate 0.35 +noise Gaussian \
    -motion-blur 0x5+0 "$work/panel.png"
convert "$work/panel.png" \
    \( -size 510x290 xc:white -fill '#303030' -stroke none "${panels[@]}" -blur 0x4 \
       -roll +3+3 \) -compose multiply -composite -compose over \
    -fill black -stroke '#8090b0' -strokewidth 1.5 "${panels[@]}" \
    -stroke '#3a3f48' -strokewidth 1 -draw 'line 323,92 323,185' \
    "${plugs[@]}" \
    -stroke none -fill white -font DejaVu-Sans-Bold -pointsize 13 \
    -annotate +70+158 MIDI -annotate +222+99 KIT -annotate +393+99 DRUM \
    -font DejaVu-Sans-Bold-Oblique -pointsize 44 -kerning 2 -annotate +18+48 PELLOR \
    -font DejaVu-Sans -pointsize 17 -kerning 3 -annotate +214+48 MANAGER \
    -draw 'rectangle 22,57 318,58' \
    +dither -colors 200 -depth 8 -type TrueColor "$work/background.png"
convert "$work/background.png" background.xpm
tidy_xpm background.xpm background_xpm
