# Shared by the GUI scripts: reads the program's window with OCR. Expects stack.sh sourced first.

# Waits a minute, by the clock, for the program's window to be on the screen: a window found before
# it is mapped can't be read, and ImageMagick's import would then wait for a click that never comes.
find_window() {
  local until=$((SECONDS + 60))
  window=
  while [ -z "$window" ] && [ $SECONDS -lt $until ]; do
    window=$(xdotool search --onlyvisible --name '^Lumenook Artist$' 2>/dev/null | head -n1)
    [ -n "$window" ] || sleep 0.1
  done
  [ -n "$window" ] || fail "no window"
}

# Takes a picture of the window into FILE (png:- for standard output). Bounded in time: import
# falls back to asking for a click when the window has gone.
snap() { timeout 20 import -window "$window" "$1"; }

# Clicks at X Y inside the window.
click_at() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

# Presses the button at X Y after moving the pointer onto it, as a hand would, so that the program
# knows the pointer is over it whatever the screen readings did in between.
press_at() {
  xdotool mousemove --window "$window" $(($1 + 4)) $(($2 + 3)) sleep 0.1 mousemove --window "$window" "$1" "$2" \
    sleep 0.1 click 1
}

# The grey level (0-255) of the window's top-left corner: a sheet's veil darkens it.
corner_level() {
  snap png:- 2>/dev/null |
    convert - -crop 1x1+4+4 +repage -colorspace Gray -format '%[fx:int(255*p{0,0})]' info: 2>/dev/null
}

# A new session asks for its song's name over the whole window: waits up to 15 s for that sheet and
# skips it with Escape, as an artist in a hurry would.
skip_song_sheet() {
  local deadline=$((SECONDS + 15)) shown=0
  while [ $SECONDS -lt $deadline ]; do
    if [ "$(corner_level)" -lt 200 ]; then
      shown=1
      xdotool key --window "$window" Escape
    elif [ $shown = 1 ]; then
      return 0
    fi
    sleep 0.25
  done
  fail "the song sheet never showed, or Escape never closed it"
}

# Reads the window's text; keeps the picture as $work/screen.png.
screen_text() {
  snap "$work/screen.png" &&
    convert "$work/screen.png" -resize 300% -colorspace Gray "$work/screen-large.png" &&
    OMP_THREAD_LIMIT=1 tesseract "$work/screen-large.png" - 2>/dev/null
}

# Reads the text in one part of the window (X Y W H) at four times its size, where small print is
# read best; with --dark, light text on a colour band, inverted first.
region_text() {
  local invert=()
  [ "${5:-}" = --dark ] && invert=(-negate)
  snap "$work/screen.png" &&
    convert "$work/screen.png" -crop "$3x$4+$1+$2" +repage -colorspace Gray "${invert[@]}" -normalize -resize 400% \
      "$work/region-large.png" &&
    OMP_THREAD_LIMIT=1 tesseract "$work/region-large.png" - --psm 6 2>/dev/null
}

# Clicks the middle of the first word that OCR reads as WORD in the part of the window X Y W H (read
# at four times its size). Reads again for up to 10 s: a line that changes as it is read (a backup's
# progress beside the link) can hide the word from one reading.
click_word_in() {
  local x=$1 y=$2 w=$3 h=$4 word=$5 at=
  for _ in $(seq 20); do
    snap "$work/screen.png" &&
      convert "$work/screen.png" -crop "${w}x${h}+$x+$y" +repage -colorspace Gray -normalize -resize 400% \
        "$work/area-large.png" || fail "no screenshot"
    at=$(OMP_THREAD_LIMIT=1 tesseract "$work/area-large.png" - --psm 6 tsv 2>/dev/null |
         awk -F'\t' -v w="$word" -v x="$x" -v y="$y" '$12 == w { printf "%d %d\n", x + ($7 + $9 / 2) / 4, y + ($8 + $10 / 2) / 4; exit }')
    [ -n "$at" ] && break
    sleep 0.5
  done
  [ -n "$at" ] || fail "no \"$word\" there"
  click_at $at
}

# Waits up to 20 s for the part of the window X Y W H to show text matching PATTERN (grep -E).
wait_for_region_text() {
  for _ in $(seq 40); do
    region_text "$1" "$2" "$3" "$4" | grep -qE "$5" && return 0
    sleep 0.5
  done
  region_text "$1" "$2" "$3" "$4" >&2
  fail "the window never showed \"$5\" there"
}

# Waits up to 20 s for the window to show text matching the pattern (grep -E).
wait_for_text() {
  for _ in $(seq 40); do
    screen_text | grep -qE "$1" && return 0
    sleep 0.5
  done
  screen_text >&2
  fail "the window never showed \"$1\""
}

# Clicks the centre of the word WORD, the first read anywhere in the window (case and all).
click_word() { click_word_in 0 0 100000 100000 "$1"; }
