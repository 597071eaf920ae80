// The program of a layer check (tests/CMakeLists.txt): what is checked is
// that it links at all, from the objects of one legacy folder and the ones
// below it alone.
int main() { return 0; }
