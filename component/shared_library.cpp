// The shared library's one source of its own. Its code is the static
// library's, every object of it linked in whole; a target needs a source
// to be built from, and this is it.

#if defined(_WIN32)
// TQuarnel and TComponent are exported member by member, so that their
// private members stay inside; their vtables and type information are
// exported here, as a DLL exports them for a class exported whole.
__asm__(
    ".section .drectve\n"
    ".ascii \" -export:_ZTV8TQuarnel,data -export:_ZTI8TQuarnel,data -export:_ZTS8TQuarnel,data\"\n"
    ".ascii \" -export:_ZTV10TComponent,data -export:_ZTI10TComponent,data -export:_ZTS10TComponent,data\"\n"
    ".text\n");
#endif
