#!/usr/bin/env bash
# The preferred output is a PipeWire node ("Test Headphones") reached through PipeWire's JACK layer.
# The node goes away: the program moves to the speakers by itself and keeps playing. The node comes
# back: the device check reopens the program on it, and the stored choice still names it. Then the
# window is closed and the program ends cleanly. Run under with-xvfb and with-pipewire.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"
. "$here/screen.sh"

headphones_conf='{ factory.name = support.null-audio-sink node.name = "lumenook-test-headphones"
  node.description = "Test Headphones" media.class = Audio/Sink audio.position = [ FL FR ] object.linger = true }'
plug_headphones() {
  pw-cli create-node adapter "$headphones_conf" >/dev/null || fail "could not make the headphones node"
  for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q '^Test Headphones:playback_FL$' && return 0; sleep 0.1; done
  fail "the headphones node never showed through the JACK layer"
}
unplug_headphones() {
  local id
  id=$(pw-cli ls Node | awk '/^\tid [0-9]+/ { id = $2 } /node.name = "lumenook-test-headphones"/ { sub(",", "", id); print id }')
  [ -n "$id" ] || fail "no headphones node to remove"
  pw-cli destroy "$id" >/dev/null || fail "could not remove the headphones node"
}
# Waits up to SECONDS for the program's left output to feed PORT (a port of the device in use).
wait_for_output_on() {
  local until=$((SECONDS + $2))
  while [ $SECONDS -lt $until ]; do
    jack_lsp -c "Lumenook Artist:out_1" 2>/dev/null | grep -qx "   $1" && return 0
    sleep 0.1
  done
  echo "connections:"; jack_lsp -c "Lumenook Artist:out_1"
  fail "the output never went to $1"
}

settings_dir="$work/home/.config/Lumenook"
mkdir -p "$settings_dir"
state='&lt;DEVICESETUP deviceType=&quot;JACK or PipeWire&quot; audioOutputDeviceName=&quot;Test Headphones&quot; audioInputDeviceName=&quot;Test Mic&quot;/&gt;'
cat >"$settings_dir/Lumenook Artist.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioDevices" val="$state"/>
</PROPERTIES>
XML

plug_headphones
start_app
find_window
wait_for_output_on "Test Headphones:playback_FL" 20
echo "playing on Test Headphones"

unplug_headphones
wait_for_output_on "Test Speakers:playback_FL" 20
echo "headphones gone: playing on Test Speakers"

plug_headphones
wait_for_output_on "Test Headphones:playback_FL" 20
echo "headphones back: playing on Test Headphones again"
grep -q 'audioOutputDeviceName="Test Headphones"' "$settings_dir/Lumenook Artist.settings" ||
  fail "the stored choice no longer names the headphones"

"$CLOSE_WINDOW" "$window" || fail "could not close the window"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not quit"
wait "$app_pid" || fail "the program ended with status $?"
echo "PASS"
