#!/usr/bin/env bash
# Installs the build into a throwaway prefix as `cmake --install` does, then checks what a Linux
# desktop reads from it: the command, the desktop entry, the icons at each size, the AppStream
# metainfo (both validated by their own tools), and that --version and --help answer without a
# display. Usage: installed-files.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1 source=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; fail "cmake --install failed"; }
rm -f "$prefix.log"
program=$prefix/bin/lumenook-artist
desktop=$prefix/share/applications/app.lumenook.Artist.desktop
metainfo=$prefix/share/metainfo/app.lumenook.Artist.metainfo.xml
[ -x "$program" ] || fail "no program at bin/lumenook-artist"

desktop-file-validate "$desktop" || fail "desktop-file-validate refused the desktop entry"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli refused the metainfo"
echo "desktop entry and metainfo validated"

entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Exec)" = lumenook-artist ] || fail "Exec is '$(entry Exec)', not the installed command"
[ "$(entry Categories)" = "AudioVideo;Audio;Recorder;" ] || fail "Categories are '$(entry Categories)'"
icon=$(entry Icon)
for size in 16 22 24 32 48 64 128 256 512; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [ -f "$png" ] || fail "no $size px icon named $icon"
  [ "$(/usr/bin/identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$png is not $size px square"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon"
echo "icons: $icon at every size"

# Each screenshot the metainfo names is one of the project's own.
shots=$(sed -n 's|.*<image>.*/\([^/<]*\)</image>.*|\1|p' "$metainfo")
[ -n "$shots" ] || fail "the metainfo names no screenshot"
for shot in $shots; do
  [ -f "$source/docs/screenshots/$shot" ] || fail "the metainfo names $shot, which docs/screenshots doesn't have"
done
echo "screenshots:" $shots

# No display and no audio server: starting anything would fail or hang, answering must not.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$program" --version) || fail "--version failed"
[ "$version" = "Lumenook Artist $(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo")" ] ||
  fail "--version says '$version', not the metainfo's release"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$program" --help) || fail "--help failed"
echo "$help" | grep -q '^Usage: lumenook-artist' || fail "--help shows no usage line"
echo "PASS: installed files, $version"
