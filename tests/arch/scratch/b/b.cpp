// Defines a single function that returns 0 and uses nothing else.
int scratch_b_symbol() { return 0; }
