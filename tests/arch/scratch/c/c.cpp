// Defines one function, returning 0, as the only symbol here.
int scratch_c_symbol() { return 0; }
