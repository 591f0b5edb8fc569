# Another program changes the open document's file, so the next write is refused: the top bar
# says so in red and an error toast appears. Closing the window then asks what to do with the
# unsaved edits, and the window stays.
app_start
app_wait_window
printf '\n' >>"$VELTO_MD_HOME/docs/9dc5866c-6fae-5326-af41-f21e8ca74f78.xml"
xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
xdotool type --delay 50 "Draft: "
sleep 1
shoot document-save-failed
"$CLOSE_WINDOW" "$WINDOW"
sleep 1
one_window || fail "the window closed with unsaved edits"
shoot save-failed-dialog
