# A stored window size below the minimum opens at the minimum on that side.
app_start
app_wait_window
app_stop
printf '{\n  "window_size": [\n    300.0,\n    900.0\n  ]\n}' >"$VELTO_MD_HOME/settings.json"
app_start
app_wait_window
[ "$(window_size)" = "480 900" ] || fail "window is $(window_size), not 480 900"
shoot stored-size
