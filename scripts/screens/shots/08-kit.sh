# The UI kit's example page in a real window, light and dark (the toast fades on its own).
example_shoot_looks kit 'Velto.md UI kit'
