// Defines a lone function that returns 0 and keeps no state.
int scratch_text_symbol() { return 0; }
