# The sidebar in its own window over a small demonstration library, until the workspace
# window shows it.
example_start sidebar
wait_window_named 'sidebar'
shoot sidebar
example_stop
