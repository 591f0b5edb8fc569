# Inline and display formulas (fraction, root, matrix, cases, stretchy arrows and braces, a
# numbered align) and an invalid one, in a real window; light and dark.
example_shoot_looks math 'formulas'
