# The rich-text element's example page in a real window: marks, links, every inline object,
# find hits, a selection and the caret, Chinese punctuation and emoji; light and dark.
for look in light dark; do
  args=()
  [ "$look" = dark ] && args=(--dark)
  example_start richtext "${args[@]}"
  wait_window_named 'Rich text'
  shoot "richtext-$look"
  example_stop
done
