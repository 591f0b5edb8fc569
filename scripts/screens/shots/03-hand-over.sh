# A second launch with a file hands it to the running program and ends; the first one stays
# with its one window. Closing the window leaves the program running, and the next launch
# opens one window again.
app_start
app_wait_window
printf '# a\n' >"$HOME/a.md"
launch_again "$HOME/a.md"
app_running || fail "the first program ended"
one_window || fail "$(window_count) windows after the hand-over"
shoot hand-over
close_window
app_running || fail "the program ended with its window"
launch_again
wait_for 20 one_window || fail "the next launch opened no window"
app_wait_window
shoot reopened
