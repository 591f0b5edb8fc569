# The document page with the sidebar hidden by its own button: the top bar makes room for
# the window buttons and offers the sidebar and Home again.
app_start
app_wait_window
xdotool mousemove --window "$WINDOW" 30 24 click 1
shoot document-sidebar-hidden
