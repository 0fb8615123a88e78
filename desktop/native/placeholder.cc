// Removed once the shell's first sources land; keeps the library target non-empty.
