// Holds the precompiled headers every test binary reuses.
int main() { return 0; }
