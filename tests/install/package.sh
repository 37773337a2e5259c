#!/usr/bin/env bash
# Makes the Debian package with CPack, lists its contents and checks them and its dependencies,
# asks apt whether it would install here, then unpacks it into a throwaway root and runs the smoke
# test on the program found there (run under with-xvfb and with-jack).
# With --install (only where CI=true: it changes the machine), it installs the package into the
# machine with `apt-get install ./lumenook-artist_*.deb`, runs the smoke test on the installed
# /usr/bin/lumenook-artist and removes the package again.
# Usage: package.sh BUILD_DIR SMOKE_TEST CLOSE_WINDOW [--install]
set -uo pipefail
build=$1 smoke=$2 close_window=$3 mode=${4:-}
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$mode" = --install ] && [ "${CI:-}" != true ]; then
  echo "SKIP: installs into the machine only where CI=true"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/lumenook-artist_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no lumenook-artist_*.deb"
deb=${debs[0]}
echo "package: $(basename "$deb")"

echo "--- contents"
dpkg-deb --contents "$deb" | tee "$work/contents" | awk '{ print $6, $7, $8 }'
files=$(awk '{ print $6 }' "$work/contents" | grep -v '/$')
expected="./usr/bin/lumenook-artist
./usr/share/applications/app.lumenook.Artist.desktop
./usr/share/doc/lumenook-artist/LICENSE
./usr/share/doc/lumenook-artist/README.md
$(for s in 16 22 24 32 48 64 128 256 512; do echo "./usr/share/icons/hicolor/${s}x${s}/apps/lumenook-artist.png"; done)
./usr/share/icons/hicolor/scalable/apps/lumenook-artist.svg
./usr/share/metainfo/app.lumenook.Artist.metainfo.xml"
[ "$(echo "$files" | sort)" = "$(echo "$expected" | sort)" ] ||
  fail "the package holds other files than expected: $(diff <(echo "$expected" | sort) <(echo "$files" | sort))"

depends=$(dpkg-deb --field "$deb" Depends)
echo "--- Depends: $depends"
for library in libasound2 libcurl libsecret-1-0 libssl3 libfreetype6 libc6; do
  echo "$depends" | grep -q "\b$library" || fail "dpkg-shlibdeps found no dependency on $library"
done
echo "--- Recommends: $(dpkg-deb --field "$deb" Recommends)"

if [ "$mode" = --install ]; then
  was_installed=$(dpkg-query -W -f='${Status}' lumenook-artist 2>/dev/null | grep -c "install ok installed")
  trap '[ "$was_installed" = 1 ] || apt-get remove -y -q lumenook-artist >/dev/null 2>&1; rm -rf "$work"' EXIT
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" || fail "apt-get install failed"
  [ "$(command -v lumenook-artist)" = /usr/bin/lumenook-artist ] || fail "lumenook-artist is not on PATH"
  "$smoke" /usr/bin/lumenook-artist "$close_window" "$work/screenshots" || fail "the installed program failed the smoke test"
  echo "PASS: installed with apt-get, smoke test passed"
  exit 0
fi

DEBIAN_FRONTEND=noninteractive apt-get install --simulate -q "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt would not install the package"; }
grep -E '^(Inst|Conf) lumenook-artist' "$work/apt.log"
mkdir "$work/root"
dpkg-deb --extract "$deb" "$work/root"
"$smoke" "$work/root/usr/bin/lumenook-artist" "$close_window" "$work/screenshots" ||
  fail "the packaged program failed the smoke test"
echo "PASS: package contents, dependencies and the packaged program"
