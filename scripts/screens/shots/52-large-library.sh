# A library of 10,000 documents: the first frame comes from the index alone (the newest
# document open, the sidebar's section still empty); the listing, read after it, fills the
# sidebar in; the home page and a search then show the whole library.
make_library="${MAKE_LIBRARY:-$(dirname "$(dirname "$VELTO_EXE")")/bench/make_library}"
[ -x "$make_library" ] || fail "$make_library is not built"
"$make_library" "$VELTO_MD_HOME" 10000
app_start
app_wait_window
# Taken as soon as the first frame is logged: the listing may or may not be in yet.
import -window "$WINDOW" "$SCREENS_OUT/large-library-first.png"
sleep 2
shoot large-library
xdotool mousemove --window "$WINDOW" 60 67 click 1
sleep 0.8
shoot large-library-home
app_stop
