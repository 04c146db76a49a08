// Defines one function returning 0, and needs no toolkit header.
int scratch_toolkit_symbol() { return 0; }
