#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <new>
#include <ostream>
#include <string>

#include "MPRAPI.h"
#include "SliceStack.h"
#include "TestStack.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// The section samplers size their work by the path they serve. A caller may
// set m_nWidth far beyond the path with SetWH; the block is then m_nWidth
// wide, as documented (the trailing columns repeat pixel (0, 0)), but
// nothing else may grow with it. Each form runs in a child whose address
// space holds the block and some room, and not a table of m_nWidth offsets.

namespace {

enum eFORM { kListForm, kMatrixForm, kMatrix16Form };

struct tagWORK_CASE {
  const char* pszName;
  eFORM nForm;
  std::size_t nElementBytes;
};

const tagWORK_CASE kWorkCases[] = {
    {"ListGetSectionLine", kListForm, 1},
    {"MatrixGetSectionLine", kMatrixForm, 1},
    {"MatrixGetSectionLine16", kMatrix16Form, 2},
};

void PrintTo(const tagWORK_CASE& workCase, std::ostream* pOut) { *pOut << workCase.pszName; }

#if !defined(_WIN32)
// Columns well beyond any path: a table of one offset per column would be
// 1 GiB, the block 128 or 256 MiB.
constexpr int kWideColumns = 1 << 27;

// Pixel (x, y) of slice k: distinct, and never 0, so that a row left zero
// shows.
int Pixel(int x, int y, int k) { return 1 + (3 * x + 5 * y + 7 * k) % 200; }

long long AddressSpaceInUse() {
  long long nPages = 0;
  FILE* pFile = std::fopen("/proc/self/statm", "r");
  if (pFile != nullptr) {
    if (std::fscanf(pFile, "%lld", &nPages) != 1) {
      nPages = 0;
    }
    std::fclose(pFile);
  }
  return nPages * sysconf(_SC_PAGESIZE);
}

// In the child: 0 when the block is right, 1 when it is wrong, 2 when the
// call refused, 3 when memory ran out.
template <class ELEMENT>
int CheckBlock(const ELEMENT* pBlock, int nRows, const CPoint* pPath, int nPath, int (*fnAt)(int, int, int)) {
  if (pBlock == nullptr) {
    return 2;
  }
  for (int r = 0; r < nRows; ++r) {
    const ELEMENT* pRow = pBlock + static_cast<std::size_t>(r) * kWideColumns;
    for (int c = 0; c < nPath; ++c) {
      if (pRow[c] != fnAt(pPath[c].x, pPath[c].y, r)) {
        return 1;
      }
    }
    for (std::size_t c : {static_cast<std::size_t>(nPath), static_cast<std::size_t>(kWideColumns) / 2,
                          static_cast<std::size_t>(kWideColumns) - 1}) {
      if (pRow[c] != fnAt(0, 0, r)) {
        return 1;
      }
    }
  }
  return 0;
}

int RunForm(const tagWORK_CASE& workCase) {
  constexpr int kSlices = 2;
  const CPoint path[] = {CPoint(3, 1), CPoint(4, 2), CPoint(5, 2)};
  CMPR mpr;
  mpr.SetWH(CPoint(0, 0), CPoint(kWideColumns - 1, 0), kSlices, 1.0, 1.0);
  if (mpr.m_nWidth != kWideColumns) {
    return 1;
  }
  SetPath(mpr, {path[0], path[1], path[2]});
  if (workCase.nForm == kListForm) {
    CSliceStack stack(8, 4, kSlices, Pixel);
    std::unique_ptr<unsigned char[]> pBlock(
        mpr.GetSectionLine(path[0], path[2], kSlices, stack.GetList(), 8));
    return CheckBlock(pBlock.get(), kSlices, path, 3, Pixel);
  }
  CTestStack stack(kSlices, 8, 4, workCase.nForm == kMatrixForm ? 8 : 16);
  for (int k = 0; k < kSlices; ++k) {
    if (workCase.nForm == kMatrixForm) {
      stack.Fill<unsigned char>(k, [k](int x, int y) { return Pixel(x, y, k); });
    } else {
      stack.Fill<unsigned short>(k, [k](int x, int y) { return Pixel(x, y, k); });
    }
  }
  if (workCase.nForm == kMatrixForm) {
    std::unique_ptr<unsigned char[]> pBlock(mpr.GetSectionLine(path[0], path[2], 8, stack.Get()));
    return CheckBlock(pBlock.get(), kSlices, path, 3, Pixel);
  }
  std::unique_ptr<unsigned short[]> pBlock(mpr.GetSectionLine16(path[0], path[2], 8, stack.Get()));
  return CheckBlock(pBlock.get(), kSlices, path, 3, Pixel);
}
#endif

class SectionWorkSize : public ::testing::TestWithParam<tagWORK_CASE> {};

}  // namespace

TEST_P(SectionWorkSize, WorkGrowsWithThePathNotWithTheWidth) {
#if defined(_WIN32)
  GTEST_SKIP() << "needs fork and an address-space limit";
#else
  const tagWORK_CASE& workCase = GetParam();
  // Room for the block (two rows) and 256 MiB more, far less than a table
  // of 8-byte offsets per column (1 GiB).
  const long long nBlock = 2LL * kWideColumns * static_cast<long long>(workCase.nElementBytes);
  const long long nLimit = AddressSpaceInUse() + nBlock + (256LL << 20);
  const pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    const rlimit limit = {static_cast<rlim_t>(nLimit), static_cast<rlim_t>(nLimit)};
    int nStatus = 4;
    if (setrlimit(RLIMIT_AS, &limit) == 0) {
      try {
        nStatus = RunForm(workCase);
      } catch (const std::bad_alloc&) {
        nStatus = 3;
      }
    }
    _exit(nStatus);
  }
  int nWait = 0;
  ASSERT_EQ(waitpid(pid, &nWait, 0), pid);
  ASSERT_TRUE(WIFEXITED(nWait)) << "the child died of signal " << WTERMSIG(nWait);
  EXPECT_EQ(WEXITSTATUS(nWait), 0) << "1: wrong block, 2: refused, 3: out of memory, 4: no limit";
#endif
}

INSTANTIATE_TEST_SUITE_P(Forms, SectionWorkSize, ::testing::ValuesIn(kWorkCases),
                         [](const ::testing::TestParamInfo<tagWORK_CASE>& info) {
                           return std::string(info.param.pszName);
                         });
