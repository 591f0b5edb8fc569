# The first start on a new library: the guides are seeded and the main window opens at its
# default size with the sidebar and the newest guide open.
app_start
app_wait_window
[ "$(window_size)" = "1280 800" ] || fail "window is $(window_size), not 1280 800"
shoot main-window
