# The UI kit's example page in a real window, light and dark (the toast fades on its own).
for look in light dark; do
  args=()
  [ "$look" = dark ] && args=(--dark)
  example_start kit "${args[@]}"
  wait_window_named 'Velto.md UI kit'
  shoot "kit-$look"
  example_stop
done
