// libtarnwick.so has no code of its own: its exports come whole from the
// core, which marks them visible.
