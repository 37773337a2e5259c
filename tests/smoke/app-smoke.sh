#!/usr/bin/env bash
# Starts the real program on a private X display and JACK server, checks its window and
# its JACK ports, takes a screenshot, closes the window as a user would and checks a clean exit.
# Usage: app-smoke.sh APP CLOSE_WINDOW SCREENSHOT_DIR   (run under with-xvfb and with-jack)
set -uo pipefail
app=$1 close_window=$2 shots=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

home=$(mktemp -d)
trap 'kill $app_pid 2>/dev/null; rm -rf "$home"' EXIT
mkdir -p "$shots"
settings="$home/.config/Lumenook/Lumenook Artist.settings"

"$close_window" --prepare || fail "no X display"
HOME=$home XDG_CONFIG_HOME=$home/.config "$app" >"$home/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 150); do
  window=$(xdotool search --name '^Lumenook Artist$' 2>/dev/null | sed -n 1p)
  [ -n "$window" ] && break
  kill -0 $app_pid 2>/dev/null || { cat "$home/app.log"; fail "the program ended before showing its window"; }
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled 'Lumenook Artist'"

# The first window of that name may be replaced (the native title bar makes a new one), or be
# mapped a moment before it takes its first size: it is looked for again until one has it.
WIDTH=0 HEIGHT=0
for _ in $(seq 100); do
  for window in $(xdotool search --name '^Lumenook Artist$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"
    [ "$WIDTH" -ge 784 ] && [ "$HEIGHT" -ge 560 ] && break 2
  done
  sleep 0.1
done
echo "window $window: ${WIDTH}x${HEIGHT}"
[ "$WIDTH" -ge 784 ] && [ "$HEIGHT" -ge 560 ] || fail "window is ${WIDTH}x${HEIGHT}, smaller than 784x560"

# The program opens the JACK device with one input and two outputs: JUCE registers a port for
# every channel of the server, but connects only the channels it opened.
connected() { jack_lsp -c 2>/dev/null | awk -v kind="$1" '
  /^[^ \t]/ { port = $0; next }
  index(port, "Lumenook Artist:" kind) == 1 { seen[port] = 1 }
  END { print length(seen) }'; }
ins=0 outs=0
for _ in $(seq 100); do
  ins=$(connected in_) outs=$(connected out_)
  [ "$ins" -eq 1 ] && [ "$outs" -eq 2 ] && break
  sleep 0.1
done
echo "JACK connections:"; jack_lsp -c 2>/dev/null
[ "$ins" -eq 1 ] && [ "$outs" -eq 2 ] || fail "expected 1 input and 2 outputs connected, found $ins and $outs"

sleep 1
import -window root "$shots/main-window.png" || fail "screenshot failed"
echo "screenshot: $shots/main-window.png"

"$close_window" "$window" || fail "could not send the close request"
for _ in $(seq 100); do
  kill -0 $app_pid 2>/dev/null || break
  sleep 0.1
done
kill -0 $app_pid 2>/dev/null && fail "the program did not quit after its window was closed"
wait $app_pid; status=$?
[ $status -eq 0 ] || { cat "$home/app.log"; fail "exit status $status"; }

[ -f "$settings" ] || fail "no settings file at $settings"
grep -q 'name="installId"' "$settings" || fail "the settings file has no installId"
echo "PASS: window, JACK device, clean quit, settings written"
