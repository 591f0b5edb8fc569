# A stored window size below the minimum opens at the minimum on that side.
app_start
app_wait_window
app_stop
printf '{\n  "window_size": [\n    300.0,\n    900.0\n  ]\n}' >"$VELTO_MD_HOME/settings.json"
app_start
app_wait_window
[ "$(window_size)" = "480 900" ] || fail "window is $(window_size), not 480 900"
shoot stored-size

# A size far larger than any screen (a damaged file) still shows a window, fitted to the screen.
app_stop
printf '{\n  "window_size": [\n    1e30,\n    1e30\n  ]\n}' >"$VELTO_MD_HOME/settings.json"
app_start
app_wait_window
read -r w h <<<"$(window_size)"
{ [ "$w" -le 1920 ] && [ "$h" -le 1080 ] && [ "$w" -ge 480 ]; } || fail "window is $w x $h"
echo "  a stored 1e30 x 1e30 opens at $w x $h"
shoot stored-size-huge
