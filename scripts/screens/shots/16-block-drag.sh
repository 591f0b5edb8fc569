# A block carried by the grip of its hover handle in the running program: the pointer rests
# on a paragraph, presses the handle's grip and carries the block into a callout (the drop
# line, the callout's tint and the ghost under the pointer), then drops it (the moved block
# flashes); and the page scrollbar under the pointer (Chinese interface, standard look).
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")
file="$VELTO_MD_HOME/docs/$id.xml"
{
  echo '<title>拖动测试</title>'
  echo '<p>Carry me into the callout.</p>'
  echo '<p>A paragraph that stays.</p>'
  echo '<callout emoji="💡"><p>The callout receives the block.</p></callout>'
  for i in $(seq 1 40); do echo "<p>Paragraph $i below the callout, so the page scrolls.</p>"; done
} >"$file"
printf '{\n  "tovik": false,\n  "english": false\n}' >"$VELTO_MD_HOME/preferences.json"

# The first paragraph's line, the lower half of the callout's paragraph and the handle's grip
# in the 1280x800 window.
P1_Y=218
CALLOUT_Y=313
GRIP_X=354
export TPX_NOBLINK=1
app_start
app_wait_window
# Resting on the first paragraph shows its handle; the grip is left of the text.
xdotool mousemove --window "$WINDOW" 450 "$P1_Y"
sleep 0.4
xdotool mousemove --window "$WINDOW" "$GRIP_X" "$P1_Y" mousedown 1
sleep 0.2
for y in $(seq "$P1_Y" 12 "$CALLOUT_Y") "$CALLOUT_Y"; do
  xdotool mousemove --window "$WINDOW" "$((GRIP_X + 60))" "$y"
  sleep 0.03
done
sleep 0.3
shoot block-drag
xdotool mouseup 1
sleep 0.6
shoot block-drop
xdotool key --window "$WINDOW" ctrl+s
# The callout holds its own paragraph, then the moved one.
landed() { tr -d '\n ' <"$file" | grep -q 'receivestheblock.</p><p>Carrymeintothecallout.</p></callout>'; }
wait_for 10 landed || fail "the block did not land in the callout: $(head -6 "$file")"
# The scrollbar's thumb at the right edge, under the pointer.
xdotool mousemove --window "$WINDOW" 1275 120
sleep 0.4
shoot scrollbar-hover
app_stop
