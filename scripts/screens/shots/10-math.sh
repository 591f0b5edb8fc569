# Inline and display formulas (fraction, root, matrix, cases, stretchy arrows and braces, a
# numbered align) and an invalid one, in a real window; light and dark.
for look in light dark; do
  args=()
  [ "$look" = dark ] && args=(--dark)
  example_start math "${args[@]}"
  wait_window_named 'formulas'
  shoot "math-$look"
  example_stop
done
