// Hostile calls to the entries of CMPR. Each either finishes or refuses, and a
// refusal (a null result, or nothing done) leaves every member and list as
// the last accepted call left them, also when memory runs out; no exception
// leaves an entry.
//
// Memory runs out for real: where fork exists a row runs in a child process,
// and a row that must run out of memory limits the child's address space
// (setrlimit RLIMIT_AS) to what it maps plus a small budget. Those rows are
// skipped where the limit cannot work: on Windows (no fork), under
// AddressSanitizer (its shadow memory takes terabytes of address space up
// front) and under valgrind (its allocator aborts where new would throw). The
// other rows run everywhere; in a child the limit is also set, loosely, so
// that a regression fails its row instead of taking the machine's memory, and
// a crash fails only its row.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "Array.h"
#include "DiagnosticsCapture.h"
#include "MPRAPI.h"
#include "MetaMatrix.h"
#include "SliceStack.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define MPR_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MPR_TEST_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

#if !defined(_WIN32)
// The loose limit of the rows that must not need much memory at all.
constexpr long long kNetMiB = 1024;

bool g_bInChild = false;
#endif

bool CanLimitMemory() {
#if defined(_WIN32) || defined(MPR_TEST_ADDRESS_SANITIZER)
  return false;
#else
  const char* lpszPreload = std::getenv("LD_PRELOAD");
  return lpszPreload == nullptr || std::strstr(lpszPreload, "vgpreload") == nullptr;
#endif
}

// In a child, limits the address space to what the process maps now plus
// nMiB, so that any larger allocation fails.
void LimitAddressSpace(long long nMiB) {
#if !defined(_WIN32)
  if (!g_bInChild || !CanLimitMemory()) {
    return;
  }
  long long nPages = 0;
  if (std::FILE* pFile = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(pFile, "%lld", &nPages) != 1) {
      nPages = 0;
    }
    std::fclose(pFile);
  }
  rlimit limit;
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = static_cast<rlim_t>(nPages * sysconf(_SC_PAGESIZE) + (nMiB << 20));
  setrlimit(RLIMIT_AS, &limit);
#else
  static_cast<void>(nMiB);
#endif
}

// Everything a refusal must leave as it was.
struct tagSNAPSHOT {
  int nWidth;
  int nHeight;
  const unsigned short* pBuffer16;
  std::vector<unsigned short> vBuffer16;
  const CLine* pLine;
  std::vector<CPoint> vPath;
  std::vector<tagPT_COLOR> vSamples;
  std::vector<const CLine*> vLines;
  std::vector<std::vector<CPoint>> vLinePoints;
  std::vector<CPoint> vPtClr;
  long long nLineItems;
};

std::vector<CPoint> PointsOf(const CList<CPoint, CPoint&>& list) {
  std::vector<CPoint> vPoints;
  POSITION pos = list.GetHeadPosition();
  while (pos != nullptr) {
    vPoints.push_back(list.GetNext(pos));
  }
  return vPoints;
}

// The 16-bit buffer is read at the sizes of the call that made it, which the
// caller knows: nBuffer16 elements.
// The samples are left out on request: a row whose budget is smaller than the
// list compares the list itself.
tagSNAPSHOT Snap(CMPR& mpr, std::size_t nBuffer16, bool bSamples = true) {
  tagSNAPSHOT s;
  s.nWidth = mpr.m_nWidth;
  s.nHeight = mpr.m_nHeight;
  s.pBuffer16 = mpr.m_pBuffer16;
  if (mpr.m_pBuffer16 != nullptr) {
    s.vBuffer16.assign(mpr.m_pBuffer16, mpr.m_pBuffer16 + nBuffer16);
  }
  s.pLine = mpr.m_pLine;
  if (mpr.m_pLine != nullptr) {
    s.vPath = PointsOf(mpr.m_pLine->m_PtLst);
  }
  if (bSamples) {
    s.vSamples = mpr.m_ColorSampleLst;
  }
  POSITION pos = mpr.m_AllLineLst.GetHeadPosition();
  while (pos != nullptr) {
    const CLine* pLine = mpr.m_AllLineLst.GetNext(pos);
    s.vLines.push_back(pLine);
    s.vLinePoints.push_back(PointsOf(pLine->m_PtLst));
  }
  s.vPtClr = PointsOf(mpr.m_AllPtClrLst);
  s.nLineItems = static_cast<long long>(mpr.m_LineLst.GetCount());
  return s;
}

bool SameSamples(const std::vector<tagPT_COLOR>& a, const std::vector<tagPT_COLOR>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].ptPos != b[i].ptPos || a[i].nColor != b[i].nColor) {
      return false;
    }
  }
  return true;
}

::testing::AssertionResult Unchanged(const tagSNAPSHOT& before, CMPR& mpr) {
  const tagSNAPSHOT after = Snap(mpr, before.vBuffer16.size(), false);
  std::string strChanged;
  auto fnNote = [&strChanged](bool bSame, const char* lpszWhat) {
    if (!bSame) {
      strChanged += strChanged.empty() ? lpszWhat : std::string(", ") + lpszWhat;
    }
  };
  fnNote(after.nWidth == before.nWidth && after.nHeight == before.nHeight, "m_nWidth/m_nHeight");
  fnNote(after.pBuffer16 == before.pBuffer16 && after.vBuffer16 == before.vBuffer16, "m_pBuffer16");
  fnNote(after.pLine == before.pLine && after.vPath == before.vPath, "m_pLine");
  fnNote(SameSamples(mpr.m_ColorSampleLst, before.vSamples), "m_ColorSampleLst");
  fnNote(after.vLines == before.vLines && after.vLinePoints == before.vLinePoints, "m_AllLineLst");
  fnNote(after.vPtClr == before.vPtClr, "m_AllPtClrLst");
  fnNote(after.nLineItems == before.nLineItems, "m_LineLst");
  if (!strChanged.empty()) {
    return ::testing::AssertionFailure() << "a refused call changed " << strChanged;
  }
  return ::testing::AssertionSuccess();
}

// A stack of same-sized matrices in the Array a viewer passes.
class CMatrices {
 public:
  CMatrices(int nCount, int nWidth, int nHeight, int nBits) {
    for (int i = 0; i < nCount; ++i) {
      m_Matrices.push_back(std::make_unique<MetaMatrix>(nWidth, nHeight, nBits, 0));
      MetaMatrix& matrix = *m_Matrices.back();
      for (std::size_t k = 0; k < matrix.GetPixelDataSize(); ++k) {
        matrix.GetPixelData()[k] = static_cast<char>(17 * i + 3 * static_cast<int>(k));
      }
      m_Array.Add(&matrix);
    }
  }
  Array<MetaMatrix*>* Get() { return &m_Array; }

 private:
  std::vector<std::unique_ptr<MetaMatrix>> m_Matrices;
  Array<MetaMatrix*> m_Array;
};

void AddSamples(CMPR& mpr, const std::vector<int>& vRows) {
  mpr.ClearSampleLst();
  for (std::size_t i = 0; i < vRows.size(); ++i) {
    tagPT_COLOR sample;
    sample.ptPos = CPoint(0, vRows[i]);
    sample.nColor = i % 2 == 0 ? 0 : 255;
    mpr.AddSimplePoint(sample);
  }
}

// An object whose every member was set by accepted calls: a 16-bit result,
// then an 8-bit reslice (sizes and path), samples, Bezier paths and parabola
// points. Refused calls must leave all of it.
class CPrimed {
 public:
  CPrimed()
      : m_stack16(4, 3, 3, 16), m_slices(3, 3, 2, [](int x, int y, int s) { return 40 * s + 9 * x + y; }) {
    m_mpr.LineMPR16(CPoint(0, 0), CPoint(2, 2), 1.0, 0.5, 3, 3, m_stack16.Get());
    m_nBuffer16 = static_cast<std::size_t>(m_mpr.m_nWidth) * static_cast<std::size_t>(m_mpr.m_nHeight);
    delete[] m_mpr.LineMPR(CPoint(0, 1), CPoint(2, 1), 2, 1.0, m_slices.GetList(), 3);
    AddSamples(m_mpr, {0, 4, 9});
    m_mpr.Beizier(0, 0, 1, 5, 2, 5, 3, 0);
    m_mpr.AddPtClrToAllLst(0, 0, 7, 0, 3);
  }
  CMPR& Get() { return m_mpr; }
  bool IsPrimed() const {
    return m_mpr.m_pBuffer16 != nullptr && m_mpr.m_pLine != nullptr && !m_mpr.m_AllLineLst.IsEmpty() &&
           !m_mpr.m_AllPtClrLst.IsEmpty();
  }
  tagSNAPSHOT Snap() { return ::Snap(m_mpr, m_nBuffer16); }

 private:
  CMPR m_mpr;
  CMatrices m_stack16;
  CSliceStack m_slices;
  std::size_t m_nBuffer16 = 0;
};

// Runs fnCall on a primed object (after fnSetUp, before which nothing is
// snapped) with nMiB more address space (0: the loose net), and checks that
// it refused without a trace.
template <class SETUP, class CALL>
::testing::AssertionResult RefusesCleanly(long long nMiB, SETUP fnSetUp, CALL fnCall) {
  CPrimed primed;
  if (!primed.IsPrimed()) {
    return ::testing::AssertionFailure() << "the accepted calls that prime the object failed";
  }
  CMPR& mpr = primed.Get();
  fnSetUp(mpr);
  const tagSNAPSHOT before = primed.Snap();
  if (nMiB > 0) {
    LimitAddressSpace(nMiB);
  }
  if (!fnCall(mpr)) {
    return ::testing::AssertionFailure() << "the call did not refuse";
  }
  return Unchanged(before, mpr);
}

void NoSetUp(CMPR&) {}

// Rows of samples 2^24 - 1 apart: each parabola and cubic stays within the
// per-piece bounds; together they are billions of points.
std::vector<int> Rows(int nCount, int nApart) {
  std::vector<int> vRows;
  for (int i = 0; i < nCount; ++i) {
    vRows.push_back(i * nApart);
  }
  return vRows;
}

const int kFarApart = (1 << 24) - 1;
// 3 * kCubicApart steps: a cubic piece just inside the per-piece bound.
const int kCubicApart = ((1 << 24) - 1) / 3;

::testing::AssertionResult EquationRevertFarApart() {
  return RefusesCleanly(
      0, [](CMPR& mpr) { AddSamples(mpr, Rows(64, kFarApart)); },
      [](CMPR& mpr) {
        mpr.EquationRevert();
        return true;
      });
}

::testing::AssertionResult EquationRevertZigZag() {
  CDiagnosticsCapture capture;
  return RefusesCleanly(
      0,
      [](CMPR& mpr) {
        std::vector<int> vRows;
        for (int i = 0; i < 40; ++i) {
          vRows.push_back(i % 2 == 0 ? 0 : 5000000);
        }
        AddSamples(mpr, vRows);
      },
      [](CMPR& mpr) {
        mpr.EquationRevert();
        return true;
      });
}

::testing::AssertionResult BrizerRevertFarApart() {
  // 65 samples: the call would mend them with two copies of the last one.
  return RefusesCleanly(
      0, [](CMPR& mpr) { AddSamples(mpr, Rows(65, kCubicApart)); },
      [](CMPR& mpr) {
        mpr.BrizerRevert();
        return true;
      });
}

// Within the bounds, but more than the budget holds.
::testing::AssertionResult EquationRevertOutOfMemory() {
  return RefusesCleanly(
      256,
      [](CMPR& mpr) {
        AddSamples(mpr, {0, 1 << 23, 1 << 24, 3 << 23, 1 << 25, 5 << 23});
      },
      [](CMPR& mpr) {
        mpr.EquationRevert();
        return true;
      });
}

::testing::AssertionResult BrizerRevertOutOfMemory() {
  return RefusesCleanly(
      128,
      [](CMPR& mpr) {
        AddSamples(mpr, {0, 1 << 22, 1 << 23, 3 << 22, 1 << 24});
      },
      [](CMPR& mpr) {
        mpr.BrizerRevert();
        return true;
      });
}

::testing::AssertionResult BeizierOutOfMemory() {
  return RefusesCleanly(128, NoSetUp, [](CMPR& mpr) {
    mpr.Beizier(0, 0, 1 << 22, 255, 1 << 23, 0, 3 << 22, 255);
    return true;
  });
}

::testing::AssertionResult AddPtClrToAllLstOutOfMemory() {
  return RefusesCleanly(128, NoSetUp, [](CMPR& mpr) {
    mpr.AddPtClrToAllLst(0, 0, 7, 0, 1 << 24);
    return true;
  });
}

// A full sample list of 96 MiB that must grow to append one more.
void FullSampleList(CMPR& mpr) { mpr.m_ColorSampleLst = std::vector<tagPT_COLOR>(std::size_t{1} << 23); }

::testing::AssertionResult AddSimplePointOutOfMemory() {
  return RefusesCleanly(64, FullSampleList, [](CMPR& mpr) {
    tagPT_COLOR sample;
    sample.ptPos = CPoint(1, 2);
    sample.nColor = 3;
    mpr.AddSimplePoint(sample);
    return true;
  });
}

::testing::AssertionResult GetColorSampleLstOutOfMemory() {
  return RefusesCleanly(32, FullSampleList, [](CMPR& mpr) { return mpr.GetColorSampleLst().empty(); });
}

// One column at a pitch of 2.5e-9: 1.2e9 rows, an int-sized result.
::testing::AssertionResult LineMPR16TinyPitch() {
  CMatrices stack(4, 2, 2, 16);
  return RefusesCleanly(256, NoSetUp, [&stack](CMPR& mpr) {
    return mpr.LineMPR16(CPoint(0, 0), CPoint(0, 0), 1.0, 2.5e-9, 2, 2, stack.Get()) == nullptr;
  });
}

// nCount slices of one pixel at row step 1 over a list of two.
::testing::AssertionResult RebuildFarBeyondList(B_Style nStyle, int nCount, long long nMiB) {
  CSliceStack slices = CSliceStack::Column({10, 200});
  return RefusesCleanly(nMiB, NoSetUp, [&slices, nStyle, nCount](CMPR& mpr) {
    unsigned char* pImage =
        mpr.MPRRebuild(CPoint(0, 0), CPoint(0, 0), nCount, 0.60546875, slices.GetList(), 1, 1, nStyle);
    delete[] pImage;
    return pImage == nullptr;
  });
}

::testing::AssertionResult BezierRebuildFarBeyondList() {
  return RebuildFarBeyondList(B_Beizier, (1 << 30) - 1, 256);
}

::testing::AssertionResult LinearRebuildFarBeyondList() { return RebuildFarBeyondList(B_Line, 1 << 28, 128); }

// 2^24 slices over a list of two make a 16 MiB image with 192 MiB of samples
// for m_ColorSampleLst; the work around them takes little more.
::testing::AssertionResult BezierRebuildWorkSizedByImage() {
  constexpr int kCount = 1 << 24;
  CSliceStack slices = CSliceStack::Column({10, 200});
  CMPR mpr;
  LimitAddressSpace(320);
  std::unique_ptr<unsigned char[]> image(
      mpr.MPRRebuild(CPoint(0, 0), CPoint(0, 0), kCount, 0.60546875, slices.GetList(), 1, 1, B_Beizier));
  if (image == nullptr) {
    return ::testing::AssertionFailure() << "refused";
  }
  if (mpr.m_nWidth != 1 || mpr.m_nHeight != kCount || mpr.GetColorSampleCount() != kCount) {
    return ::testing::AssertionFailure() << "sizes " << mpr.m_nWidth << " x " << mpr.m_nHeight << ", "
                                         << mpr.GetColorSampleCount() << " samples";
  }
  // The chain from 10 through 200 to the missing slices' 0 stays in
  // 0 .. 200 and is 0 from the third slice's row on.
  for (int r = 0; r < kCount; ++r) {
    const int nPixel = image[static_cast<std::size_t>(r)];
    if (nPixel > (r < 3 ? 200 : 0)) {
      return ::testing::AssertionFailure() << "row " << r << " is " << nPixel;
    }
  }
  return ::testing::AssertionSuccess();
}

// A caller's path of one point at m_nWidth 1, over 2^30 slices.
::testing::AssertionResult ListSectionOutOfMemory() {
  CSliceStack slices = CSliceStack::Column({10, 200});
  return RefusesCleanly(
      128,
      [](CMPR& mpr) {
        mpr.m_nWidth = 1;
        CPoint ptOnly(0, 0);
        mpr.m_pLine->ClearPtLst();
        mpr.m_pLine->m_PtLst.AddTail(ptOnly);
      },
      [&slices](CMPR& mpr) {
        unsigned char* pSection =
            mpr.GetSectionLine(CPoint(0, 0), CPoint(0, 0), 1 << 30, slices.GetList(), 1);
        delete[] pSection;
        return pSection == nullptr;
      });
}

// A caller's path of one point at m_nWidth 2^27 over two matrices.
template <int nBITS>
::testing::AssertionResult MatrixSectionOutOfMemory() {
  CMatrices stack(2, 1, 1, nBITS);
  return RefusesCleanly(
      128,
      [](CMPR& mpr) {
        mpr.m_nWidth = 1 << 27;
        CPoint ptOnly(0, 0);
        mpr.m_pLine->ClearPtLst();
        mpr.m_pLine->m_PtLst.AddTail(ptOnly);
      },
      [&stack](CMPR& mpr) {
        if (nBITS == 8) {
          unsigned char* pSection = mpr.GetSectionLine(CPoint(0, 0), CPoint(0, 0), 1, stack.Get());
          delete[] pSection;
          return pSection == nullptr;
        }
        unsigned short* pSection = mpr.GetSectionLine16(CPoint(0, 0), CPoint(0, 0), 1, stack.Get());
        delete[] pSection;
        return pSection == nullptr;
      });
}

// Two one-pixel matrices 2^28 rows apart.
::testing::AssertionResult MatrixLineMPROutOfMemory() {
  CMatrices stack(2, 1, 1, 8);
  return RefusesCleanly(128, NoSetUp, [&stack](CMPR& mpr) {
    unsigned char* pImage =
        mpr.LineMPR(CPoint(0, 0), CPoint(0, 0), MPR_ROW_PITCH * (1 << 28), 1, stack.Get());
    delete[] pImage;
    return pImage == nullptr;
  });
}

// The solvers with null pointers: no write through the others, no message,
// whether or not the positions are distinct.
::testing::AssertionResult SolverLeaves(const char* lpszWhat, bool bTangent, bool bDistinct, int nNull) {
  CDiagnosticsCapture capture;
  CMPR mpr;
  int x[3] = {1, bDistinct ? 2 : 1, 4};
  int y[3] = {5, 9, 2};
  double dOut[3] = {7.0, 7.0, 7.0};
  int* pX = nNull == 0 ? nullptr : x;
  int* pY = nNull == 1 ? nullptr : y;
  double* pOut[3] = {&dOut[0], &dOut[1], &dOut[2]};
  if (nNull >= 2 && nNull <= 4) {
    pOut[nNull - 2] = nullptr;
  }
  if (nNull == 5) {
    pOut[0] = pOut[1] = pOut[2] = nullptr;
  }
  if (bTangent) {
    mpr.SettleEquation2PtAndTangent(pX, pY, 0.5, -1.0, pOut[0], pOut[1], pOut[2]);
  } else {
    mpr.SettleEquation3Pt(pX, pY, pOut[0], pOut[1], pOut[2]);
  }
  if (dOut[0] != 7.0 || dOut[1] != 7.0 || dOut[2] != 7.0) {
    return ::testing::AssertionFailure() << lpszWhat << ": an output was written";
  }
  if (!CDiagnosticsCapture::Messages().empty()) {
    return ::testing::AssertionFailure() << lpszWhat << ": a message was shown";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SolverNullPointers(bool bTangent) {
  // nNull: 0 positions, 1 grey values, 2..4 one output, 5 all outputs.
  for (int nNull = 0; nNull <= 5; ++nNull) {
    for (bool bDistinct : {true, false}) {
      const std::string strWhat =
          "null pointer " + std::to_string(nNull) + (bDistinct ? ", distinct" : ", equal") + " positions";
      ::testing::AssertionResult result = SolverLeaves(strWhat.c_str(), bTangent, bDistinct, nNull);
      if (!result) {
        return result;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SettleEquation3PtNullPointers() { return SolverNullPointers(false); }
::testing::AssertionResult SettleEquation2PtAndTangentNullPointers() { return SolverNullPointers(true); }

enum class eMEMORY {
  Net,         // refuses before it needs memory: runs everywhere
  MustRunOut,  // only meaningful where an allocation can be made to fail
};

struct tagROW {
  const char* lpszName;
  eMEMORY nMemory;
  ::testing::AssertionResult (*pfnRun)();
};

void PrintTo(const tagROW& row, std::ostream* pOs) { *pOs << row.lpszName; }

::testing::AssertionResult RunCaught(const tagROW& row) {
  try {
    return row.pfnRun();
  } catch (const std::bad_alloc&) {
    return ::testing::AssertionFailure() << "std::bad_alloc left the entry";
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "an exception left the entry: " << e.what();
  }
}

::testing::AssertionResult RunRow(const tagROW& row) {
#if defined(_WIN32)
  return RunCaught(row);
#else
  int nPipe[2];
  if (pipe(nPipe) != 0) {
    return ::testing::AssertionFailure() << "no pipe";
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    return ::testing::AssertionFailure() << "no fork";
  }
  if (pid == 0) {
    close(nPipe[0]);
    g_bInChild = true;
    if (row.nMemory == eMEMORY::Net) {
      LimitAddressSpace(kNetMiB);
    }
    const ::testing::AssertionResult result = RunCaught(row);
    const std::string strMessage = result.message();
    ssize_t nWritten = write(nPipe[1], strMessage.data(), strMessage.size());
    static_cast<void>(nWritten);
    _exit(result ? 0 : 1);
  }
  close(nPipe[1]);
  std::string strMessage;
  char buffer[256];
  ssize_t nRead;
  while ((nRead = read(nPipe[0], buffer, sizeof(buffer))) > 0) {
    strMessage.append(buffer, static_cast<std::size_t>(nRead));
  }
  close(nPipe[0]);
  int nStatus = 0;
  waitpid(pid, &nStatus, 0);
  if (WIFSIGNALED(nStatus)) {
    return ::testing::AssertionFailure() << "killed by signal " << WTERMSIG(nStatus);
  }
  if (!WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0) {
    return ::testing::AssertionFailure() << strMessage;
  }
  return ::testing::AssertionSuccess();
#endif
}

}  // namespace

class EntryRefusal : public ::testing::TestWithParam<tagROW> {};

TEST_P(EntryRefusal, FinishesOrRefusesWithoutATrace) {
  const tagROW& row = GetParam();
  if (row.nMemory == eMEMORY::MustRunOut && !CanLimitMemory()) {
    GTEST_SKIP() << "allocation failure cannot be forced here (Windows, AddressSanitizer or valgrind)";
  }
  EXPECT_TRUE(RunRow(row));
}

INSTANTIATE_TEST_SUITE_P(
    Library, EntryRefusal,
    ::testing::Values(
        tagROW{"EquationRevertFarApart", eMEMORY::Net, EquationRevertFarApart},
        tagROW{"EquationRevertZigZag", eMEMORY::Net, EquationRevertZigZag},
        tagROW{"BrizerRevertFarApart", eMEMORY::Net, BrizerRevertFarApart},
        tagROW{"EquationRevertOutOfMemory", eMEMORY::MustRunOut, EquationRevertOutOfMemory},
        tagROW{"BrizerRevertOutOfMemory", eMEMORY::MustRunOut, BrizerRevertOutOfMemory},
        tagROW{"BeizierOutOfMemory", eMEMORY::MustRunOut, BeizierOutOfMemory},
        tagROW{"AddPtClrToAllLstOutOfMemory", eMEMORY::MustRunOut, AddPtClrToAllLstOutOfMemory},
        tagROW{"AddSimplePointOutOfMemory", eMEMORY::MustRunOut, AddSimplePointOutOfMemory},
        tagROW{"GetColorSampleLstOutOfMemory", eMEMORY::MustRunOut, GetColorSampleLstOutOfMemory},
        tagROW{"LineMPR16TinyPitch", eMEMORY::MustRunOut, LineMPR16TinyPitch},
        tagROW{"BezierRebuildFarBeyondList", eMEMORY::MustRunOut, BezierRebuildFarBeyondList},
        tagROW{"LinearRebuildFarBeyondList", eMEMORY::MustRunOut, LinearRebuildFarBeyondList},
        tagROW{"BezierRebuildWorkSizedByImage", eMEMORY::MustRunOut, BezierRebuildWorkSizedByImage},
        tagROW{"ListSectionOutOfMemory", eMEMORY::MustRunOut, ListSectionOutOfMemory},
        tagROW{"MatrixSectionOutOfMemory8", eMEMORY::MustRunOut, MatrixSectionOutOfMemory<8>},
        tagROW{"MatrixSectionOutOfMemory16", eMEMORY::MustRunOut, MatrixSectionOutOfMemory<16>},
        tagROW{"MatrixLineMPROutOfMemory", eMEMORY::MustRunOut, MatrixLineMPROutOfMemory},
        tagROW{"SettleEquation3PtNullPointers", eMEMORY::Net, SettleEquation3PtNullPointers},
        tagROW{"SettleEquation2PtAndTangentNullPointers", eMEMORY::Net,
               SettleEquation2PtAndTangentNullPointers}),
    [](const ::testing::TestParamInfo<tagROW>& info) { return std::string(info.param.lpszName); });
