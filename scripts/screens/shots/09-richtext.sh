# The rich-text element's example page in a real window: marks, links, every inline object,
# find hits, a selection and the caret, Chinese punctuation and emoji; light and dark.
example_shoot_looks richtext 'Rich text'
