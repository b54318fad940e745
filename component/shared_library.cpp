// The shared library's one source of its own. Its code is the static
// library's, every object of it linked in whole; a target needs a source
// to be built from, and this is it.
