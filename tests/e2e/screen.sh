# Shared by the GUI scripts: reads the program's window with OCR. Expects stack.sh sourced first.

find_window() {
  window=$(xdotool search --name '^Lumenook Artist$' | head -n1)
  [ -n "$window" ] || fail "no window"
}

# Clicks at X Y inside the window.
click_at() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

# The grey level (0-255) of the window's top-left corner: a sheet's veil darkens it.
corner_level() {
  import -window "$window" png:- 2>/dev/null |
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
  import -window "$window" "$work/screen.png" &&
    convert "$work/screen.png" -resize 300% -colorspace Gray "$work/screen-large.png" &&
    OMP_THREAD_LIMIT=1 tesseract "$work/screen-large.png" - 2>/dev/null
}

# Reads the text in one part of the window (X Y W H) at four times its size, where small print is
# read best; with --dark, light text on a colour band, inverted first.
region_text() {
  local invert=()
  [ "${5:-}" = --dark ] && invert=(-negate)
  import -window "$window" "$work/screen.png" &&
    convert "$work/screen.png" -crop "$3x$4+$1+$2" +repage -colorspace Gray "${invert[@]}" -normalize -resize 400% \
      "$work/region-large.png" &&
    OMP_THREAD_LIMIT=1 tesseract "$work/region-large.png" - --psm 6 2>/dev/null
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
