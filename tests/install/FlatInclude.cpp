// A caller written against the flat header layout, with include/mpr on the
// path, keeps compiling.
#include "MPRAPI.h"

int main() { return GetSoftwareVersion() == 257 ? 0 : 1; }
