#!/usr/bin/env bash
# Signs in as a user would: "Sign in" on the join page opens the sign-in page through xdg-open, which
# here hands it to headless Chromium (Selenium) once the screen says to finish in the browser; the
# script clicks Confirm there. Then the join page shows the account's e-mail, the token sits in the
# Secret Service and in no file or log, and "Sign out" removes it and revokes it on the service.
# Run under with-xvfb and with-secrets; the programs in the environment. With
# SCREENSHOT_DIR set, the browser's pages and the signed-in window are kept there.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/stack.sh"
. "$here/screen.sh"

email=ada@example.com
mkdir -p "$work/web/beats" "$work/bin"
printf '{"booths": [], "invites": [], "device": {"expires_in": 600, "interval": 1}, "account": {"email": "%s"}}\n' \
  "$email" >"$work/web/web.json"
start_listening web web_port "$WEB" --port 0 --data "$work/web"
relay_port=9   # no session is joined
write_settings ""

# The browser the program opens: it waits for the test's go, then confirms the sign-in.
cat >"$work/bin/xdg-open" <<SH
#!/bin/sh
echo "\$1" >"$work/opened"
( while [ ! -e "$work/go" ]; do sleep 0.1; done
  /usr/bin/python3 "$here/confirm-sign-in.py" "\$1" "$work/sign-in-page.png" "$work/sign-in-done.png" \
    "$work/chromium" >"$work/browser.log" 2>&1 ) &
SH
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

# The account area of the join page (X Y W H), where every text and button this test reads sits.
account_area=(16 410 400 110)

click_word() { click_word_in "${account_area[@]}" "$1"; }

account_shows() { wait_for_region_text "${account_area[@]}" "$1"; }

# Without sound: the window is all this needs.
"$CLOSE_WINDOW" --prepare || fail "no X display"
HOME="$work/home" "$APP" >"$work/app.log" 2>&1 &
pids+=($!)
find_window
account_shows "Sign in to get invites"
click_word "SIGN"
account_shows "Finish signing in in your browser, then come back."
grep -q "^http://127.0.0.1:$web_port/device?user_code=" "$work/opened" || fail "opened $(cat "$work/opened")"

touch "$work/go"
account_shows "Signed in as $email"
grep -q confirmed "$work/browser.log" || fail "the browser never confirmed"

token=$(secret-tool lookup name accountToken)
[ ${#token} -ge 32 ] || fail "no token in the Secret Service"
grep -q "accountToken" "$work/home/.config/Lumenook/Lumenook Artist.settings" && fail "the settings file names the token"
for place in "$work" "$HOME"; do
  if grep -rlF -- "$token" "$place" 2>/dev/null; then fail "the token is written in clear above"; fi
done

if [ -n "${SCREENSHOT_DIR:-}" ]; then
  cp "$work/sign-in-page.png" "$SCREENSHOT_DIR/browser-sign-in-page.png"
  cp "$work/sign-in-done.png" "$SCREENSHOT_DIR/browser-sign-in-confirmed.png"
  snap "$SCREENSHOT_DIR/app-signed-in.png"
fi

click_word "OUT"
account_shows "Sign in to get invites"
wait_for_web "POST /api/signout 200"
[ -z "$(secret-tool lookup name accountToken)" ] || fail "the token stayed in the Secret Service"
status=$(curl -s -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $token" "http://127.0.0.1:$web_port/api/me")
[ "$status" = 401 ] || fail "the old token still opens the account ($status)"
echo "PASS"
