// Defines one function returning 0, giving this source a linkable symbol.
int scratch_a_symbol() { return 0; }
