# A library laid out by someone hostile, in the real program and in English. The chosen
# theme's file is a pipe: the window still appears (reading it used to block before any
# window), and a document that is a link to a file outside is not listed but named in a
# warning. A private Markdown file opened in place keeps its 0600 mode after an edit. A
# read-only one is not overwritten: typing into it says so, and the file stays as it was.
export LANGUAGE=en_US LANG=en_US.UTF-8
mkdir -p "$VELTO_MD_HOME/themes"
mkfifo "$VELTO_MD_HOME/themes/tovik.css"
mkdir -p "$VELTO_MD_HOME/docs"
ln -s /etc/passwd "$VELTO_MD_HOME/docs/passwd.md"
notes="$HOME/notes"
mkdir -p "$notes"
printf '# Private\n\nA secret line.\n' >"$notes/private.md"
chmod 600 "$notes/private.md"
printf '# Fixed\n\nDo not change me.\n' >"$notes/fixed.md"
chmod 444 "$notes/fixed.md"

app_start "$notes/private.md"
app_wait_window
xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
sleep 1
shoot hostile-pipe-theme

# The end of the text, then a new line of typing; the write follows within a few seconds.
xdotool key --delay 80 ctrl+End End Return
xdotool type --delay 50 "Typed in place."
wait_for 15 grep -q "Typed in place" "$notes/private.md" || fail "the edit was not written"
mode=$(stat -c %a "$notes/private.md")
[ "$mode" = 600 ] || fail "private.md is $mode after the edit"
echo "  private.md keeps mode $mode"
shoot hostile-private-kept

launch_again "$notes/fixed.md"
sleep 2
xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
xdotool key --delay 80 ctrl+End End Return
xdotool type --delay 50 "Typed into a read-only file."
sleep 1  # the refused write, its message and toast
shoot hostile-read-only
grep -q "Typed into" "$notes/fixed.md" && fail "the read-only file was overwritten"
[ "$(stat -c %a "$notes/fixed.md")" = 444 ] || fail "fixed.md changed its mode"
echo "  fixed.md left as it was"

# Closing the window keeps the typing: the question offers to save a copy in the library.
"$CLOSE_WINDOW" "$WINDOW"
sleep 1
one_window || fail "the window closed with unsaved typing"
shoot hostile-read-only-close
