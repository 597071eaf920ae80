// A program with an ASSERT of its own, as MFC programs and test frameworks
// have, built with warnings as errors: the library's headers must keep it
// and still report their list checks through the platform's handler.
#include <cstdio>
#include <cstdlib>

#define ASSERT(f)                                          \
  do {                                                     \
    if (!(f)) {                                            \
      std::fprintf(stderr, "own ASSERT failed: %s\n", #f); \
      std::abort();                                        \
    }                                                      \
  } while (0)

#include <mpr/MPRAPI.h>

static int g_nOwnChecks = 0;

static bool Counted(bool b) {
  ++g_nOwnChecks;
  return b;
}

int main() {
  ASSERT(Counted(TRUE == 1 && FALSE == 0));
  CList<CPoint, CPoint&> lst;
  CPoint pt(1, 2);
  lst.AddTail(pt);
  ASSERT(Counted(lst.GetCount() == 1));
  CMPR mpr;
  ASSERT(Counted(mpr.m_pLine == nullptr));
  if (g_nOwnChecks != 3) {
    std::fprintf(stderr, "the program's own ASSERT was not the one compiled\n");
    return 1;
  }
  std::printf("own ASSERT kept; library %s\n", GetSoftwareVersionString());
  return 0;
}
