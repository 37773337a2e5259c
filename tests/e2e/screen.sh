# Shared by the GUI scripts: reads the program's window with OCR. Expects stack.sh sourced first.

find_window() {
  window=$(xdotool search --name '^Lumenook Artist$' | head -n1)
  [ -n "$window" ] || fail "no window"
}

# Clicks at X Y inside the window.
click_at() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

# Reads the window's text; keeps the picture as $work/screen.png.
screen_text() {
  import -window "$window" "$work/screen.png" &&
    convert "$work/screen.png" -resize 300% -colorspace Gray "$work/screen-large.png" &&
    OMP_THREAD_LIMIT=1 tesseract "$work/screen-large.png" - 2>/dev/null
}

# Reads the text in one part of the window (X Y W H), as light text on a colour band is read best:
# grey, inverted and stretched to black on white.
region_text() {
  import -window "$window" "$work/screen.png" &&
    convert "$work/screen.png" -crop "$3x$4+$1+$2" +repage -colorspace Gray -negate -normalize -resize 400% \
      "$work/region-large.png" &&
    OMP_THREAD_LIMIT=1 tesseract "$work/region-large.png" - --psm 6 2>/dev/null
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
