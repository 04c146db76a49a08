// Defines a function returning 0, with no includes or other dependencies.
int scratch_base_symbol() { return 0; }
