// Times every reslice entry of the library on the benchmark cases, next to
// vtkImageReslice (where VTK was found) and the in-house baselines, and prints
// the ratios of the medians, the goals and the working memory of each call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "Baselines.h"
#include "BenchStack.h"
#include "MPRAPI.h"
#include "PairedRatios.h"
#include "PeakMemory.h"
#include "PlainTrilinear.h"
#include "PlaneCases.h"
#include "ReformatCases.h"
#include "TrackingNew.h"
#if MPR_BENCH_HAVE_VTK
#include "VtkPlane16.h"
#include "VtkReslice16.h"
#endif

namespace {

const tagBENCH_CASE kCases[] = {
    {"big", 512, 512, 300, CPoint(20, 30), CPoint(490, 470), 1.25, 0.6},
    {"small", 256, 256, 64, CPoint(10, 15), CPoint(245, 235), 1.25, 0.6},
};

const char kRebuildLine[] = "MPRRebuild B_Line";
const char kRebuildBezier[] = "MPRRebuild B_Beizier";
const char kMatrixLine[] = "LineMPR (matrix)";
const char kLine16[] = "LineMPR16";
const char kVtk[] = "vtkImageReslice";
const char kPlain16[] = "plain 16-bit per pixel";
const char kBound16[] = "read-once bound 16";
const char kPlainRead16[] = "plain read-once 16";
const char kGather8[] = "plain gather 8-bit";
const char kReformatStraight[] = "reformat (a) straight";
const char kReformatCurve[] = "reformat (b) 12-pt curve";
const char kReformatSlab[] = "reformat (c) 5 mm max";
const char kReformatCuts1[] = "reformat (d) cuts 1 thr";
const char kReformatCuts4[] = "reformat (d) cuts 4 thr";
const char kReformatCutsKept[] = "reformat (d) cuts 4 kept";
const char kPlaneOne[] = "plane (e) 1 thr";
const char kPlaneKept[] = "plane (f) 4 kept";
const char kPlaneSlab[] = "plane (g) 10 mm max";
const char kStraightened[] = "straightened (h)";
const char kSameCountPlane[] = "plane of (h)'s pixels";
const char kVtkPlane[] = "vtkImageReslice plane";
const char kStream1[] = "read every slice, 1 thr";
const char kStream4[] = "read every slice, 4 thr";

struct tagCASE_DATA {
  std::unique_ptr<CBenchStack> pStack;
  std::unique_ptr<CPlainGather8> pGather;
  std::unique_ptr<CReadOnceBound16> pBound;
  std::unique_ptr<CSliceStream16> pStream;
#if MPR_BENCH_HAVE_VTK
  std::unique_ptr<CVtkReslice16> pVtk;
  std::unique_ptr<CVtkPlane16> pVtkPlane;
#endif
  std::unique_ptr<CReformatCases> pReformat;
  std::unique_ptr<CPlaneCases> pPlanes;  // the big case only
  std::vector<unsigned short> vPlainOut;
};

std::string EntryName(const char* pszEntry, const tagBENCH_CASE& c) {
  return std::string(pszEntry) + "/" + c.pszName;
}

// Collects the median real time (ms) of every benchmark while the console
// reporter prints as usual.
class CMedianReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that logs and the README stay plain.
  CMedianReporter() : ConsoleReporter(isatty(fileno(stdout)) != 0 ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& vReports) override {
    for (const Run& run : vReports) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred) {
        m_Medians[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(vReports);
  }
  // Median in ms, or a negative value when the entry did not run.
  double Median(const std::string& strName) const {
    const auto it = m_Medians.find(strName);
    return it == m_Medians.end() ? -1.0 : it->second;
  }

 private:
  std::map<std::string, double> m_Medians;
};

// One call of an entry; false when the request was refused.
using EntryCall = std::function<bool()>;

// Every entry's call, by benchmark name: timed by Google Benchmark and again
// in the paired rounds of the goals.
std::map<std::string, EntryCall> g_Calls;

void Register(const std::string& strName, EntryCall fnCall) {
  g_Calls[strName] = fnCall;
  // A warm-up before the timed repetitions: the first calls of an entry pay
  // for the allocator's first requests to the system and for cold caches,
  // which a viewer reslicing again and again does not.
  benchmark::RegisterBenchmark(strName.c_str(),
                               [fnCall](benchmark::State& state) {
                                 for (auto _ : state) {
                                   if (!fnCall()) {
                                     state.SkipWithError("the request was refused");
                                     break;
                                   }
                                   benchmark::ClobberMemory();
                                 }
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinWarmUpTime(0.1);
}

// Whether an 8-bit entry made its result, which the caller owns and frees.
bool MadeAndFreed(unsigned char* p) {
  benchmark::DoNotOptimize(p);
  const bool bMade = p != nullptr;
  delete[] p;
  return bMade;
}

void RegisterCase(tagCASE_DATA& data) {
  CBenchStack* pStack = data.pStack.get();
  const tagBENCH_CASE& c = pStack->Case();
  // Each entry keeps its own CMPR from call to call, as a viewer does.
  for (B_Style nStyle : {B_Line, B_Beizier}) {
    auto pMpr = std::make_shared<CMPR>();
    Register(EntryName(nStyle == B_Line ? kRebuildLine : kRebuildBezier, c), [pMpr, pStack, nStyle, &c] {
      return MadeAndFreed(pMpr->MPRRebuild(c.ptStart, c.ptEnd, c.nCount, c.dSpacing, pStack->Slices8(),
                                           c.nWidth, c.nHeight, nStyle));
    });
  }
  auto pMatrixLine = std::make_shared<CMPR>();
  Register(EntryName(kMatrixLine, c), [pMatrixLine, pStack, &c] {
    return MadeAndFreed(pMatrixLine->LineMPR(c.ptStart, c.ptEnd, c.dSpacing, c.nWidth, pStack->Matrices8()));
  });
  auto pLine16 = std::make_shared<CMPR>();
  Register(EntryName(kLine16, c), [pLine16, pStack, &c] {
    unsigned short* p = pLine16->LineMPR16(c.ptStart, c.ptEnd, c.dSpacing, c.dPixelSize, c.nWidth, c.nHeight,
                                           pStack->Matrices16());
    benchmark::DoNotOptimize(p);
    return p != nullptr;
  });
#if MPR_BENCH_HAVE_VTK
  CVtkReslice16* pVtk = data.pVtk.get();
  Register(EntryName(kVtk, c), [pVtk] {
    pVtk->Run();
    benchmark::DoNotOptimize(pVtk->Output());
    return true;
  });
#endif
  std::vector<unsigned short>* pPlainOut = &data.vPlainOut;
  CMPR geometry;
  geometry.SetWH(c.ptStart, c.ptEnd, c.nCount, c.dSpacing, c.dPixelSize);
  const int nPlainWidth = geometry.m_nWidth;
  const int nPlainHeight = geometry.m_nHeight;
  pPlainOut->assign(static_cast<std::size_t>(nPlainWidth) * nPlainHeight, 0);
  Register(EntryName(kPlain16, c), [pStack, pPlainOut, nPlainWidth, nPlainHeight, &c] {
    PlainTrilinear16<std::int16_t>(pStack->Blocks16(), c.nCount, c.nWidth, c.nHeight, c.ptStart, c.ptEnd,
                                   c.dSpacing, c.dPixelSize, nPlainWidth, nPlainHeight, pPlainOut->data());
    return true;
  });
  CReadOnceBound16* pBound = data.pBound.get();
  Register(EntryName(kBound16, c), [pBound] {
    benchmark::DoNotOptimize(pBound->Run());
    return true;
  });
  Register(EntryName(kPlainRead16, c), [pBound] {
    benchmark::DoNotOptimize(pBound->RunPlain());
    return true;
  });
  CSliceStream16* pStream = data.pStream.get();
  Register(EntryName(kStream1, c), [pStream] {
    benchmark::DoNotOptimize(pStream->Run(1));
    return true;
  });
  Register(EntryName(kStream4, c), [pStream] {
    benchmark::DoNotOptimize(pStream->Run(4));
    return true;
  });
  CPlainGather8* pGather = data.pGather.get();
  Register(EntryName(kGather8, c), [pGather] {
    pGather->Run();
    return true;
  });
  CReformatCases* pReformat = data.pReformat.get();
  Register(EntryName(kReformatStraight, c), [pReformat] { return pReformat->Straight() != 0; });
  Register(EntryName(kReformatCurve, c), [pReformat] { return pReformat->Curve() != 0; });
  Register(EntryName(kReformatSlab, c), [pReformat] { return pReformat->Slab() != 0; });
  Register(EntryName(kReformatCuts1, c), [pReformat] { return pReformat->Cuts(1) != 0; });
  Register(EntryName(kReformatCuts4, c), [pReformat] { return pReformat->Cuts(4) != 0; });
  Register(EntryName(kReformatCutsKept, c), [pReformat] { return pReformat->KeptCuts() != 0; });
  if (CPlaneCases* pPlanes = data.pPlanes.get()) {
    Register(EntryName(kPlaneOne, c), [pPlanes] { return pPlanes->Plane() != 0; });
    Register(EntryName(kPlaneKept, c), [pPlanes] { return pPlanes->KeptPlane() != 0; });
    Register(EntryName(kPlaneSlab, c), [pPlanes] { return pPlanes->Slab() != 0; });
    Register(EntryName(kStraightened, c), [pPlanes] { return pPlanes->Straightened() != 0; });
    Register(EntryName(kSameCountPlane, c), [pPlanes] { return pPlanes->SameCountPlane() != 0; });
#if MPR_BENCH_HAVE_VTK
    CVtkPlane16* pVtkPlane = data.pVtkPlane.get();
    Register(EntryName(kVtkPlane, c), [pVtkPlane] {
      pVtkPlane->Run();
      return true;
    });
#endif
  }
}

#if MPR_BENCH_HAVE_VTK
// How far vtkImageReslice's section is from LineMPR16's on one case. The two
// round differently: LineMPR16 adds 0.5 and truncates toward zero, so a
// negative value moves up by up to 1.5 (-2.3 gives -1), while VTK rounds to
// nearest; the short outputs can therefore differ by 2 where a negative value
// and LineMPR16's float positions meet. The check compares LineMPR16 with
// VTK's interpolated (double) values rounded by LineMPR16's own rule; true
// when every pixel is within one grey level.
bool PrintVtkAgreement(tagCASE_DATA& data) {
  const tagBENCH_CASE& c = data.pStack->Case();
  CMPR mpr;
  const unsigned short* pOurs = mpr.LineMPR16(c.ptStart, c.ptEnd, c.dSpacing, c.dPixelSize, c.nWidth,
                                              c.nHeight, data.pStack->Matrices16());
  if (pOurs == nullptr || mpr.m_nWidth != data.pVtk->OutputWidth() ||
      mpr.m_nHeight != data.pVtk->OutputHeight()) {
    std::printf("vtkImageReslice agreement, %s: sizes differ, FAILED\n", c.pszName);
    return false;
  }
  const std::vector<double> vInterpolated = data.pVtk->Interpolated();
  data.pVtk->Run();
  const short* pVtkOut = data.pVtk->Output();
  const std::size_t nPixels = static_cast<std::size_t>(mpr.m_nWidth) * mpr.m_nHeight;
  int nWorstShort = 0;
  int nWorstRule = 0;
  std::size_t nShortOff = 0;
  std::size_t nRuleOff = 0;
  for (std::size_t i = 0; i < nPixels; ++i) {
    const int nOurs = static_cast<std::int16_t>(pOurs[i]);
    const int nShortDiff = std::abs(nOurs - pVtkOut[i]);
    // LineMPR16's rounding: + 0.5, then toward zero.
    const int nRule = static_cast<int>(vInterpolated[i] + 0.5);  // NOLINT(bugprone-incorrect-roundings)
    const int nRuleDiff = std::abs(nOurs - nRule);
    nWorstShort = std::max(nWorstShort, nShortDiff);
    nWorstRule = std::max(nWorstRule, nRuleDiff);
    nShortOff += nShortDiff > 1 ? 1 : 0;
    nRuleOff += nRuleDiff != 0 ? 1 : 0;
  }
  std::printf(
      "vtkImageReslice agreement, %s (%d x %d section): with VTK's values rounded as LineMPR16 rounds, "
      "%zu of %zu pixels differ, by at most %d: %s; VTK's own short output differs by at most %d (by "
      "more than 1 on %zu pixels)\n",
      c.pszName, mpr.m_nWidth, mpr.m_nHeight, nRuleOff, nPixels, nWorstRule,
      nWorstRule <= 1 ? "within one grey level" : "FAILED", nWorstShort, nShortOff);
  return nWorstRule <= 1;
}
#endif

#if MPR_BENCH_HAVE_VTK
// How far the plane of (e) is from vtkImageReslice's on the same axes: VTK's
// interpolated values rounded half away from zero, as the library rounds.
bool PrintPlaneAgreement(tagCASE_DATA& data) {
  const std::int16_t* pOurs = data.pPlanes->PlanePixels();
  const std::vector<double> vVtk = data.pVtkPlane->Interpolated();
  const mpr::reformat::PlaneGrid& plane = data.pPlanes->Grid();
  const std::size_t nPixels = static_cast<std::size_t>(plane.columns) * plane.rows;
  if (pOurs == nullptr || vVtk.size() != nPixels) {
    std::printf("plane (e) against vtkImageReslice: not compared, FAILED\n");
    return false;
  }
  int nWorst = 0;
  std::size_t nOff = 0;
  for (std::size_t i = 0; i < nPixels; ++i) {
    const int nDiff = std::abs(static_cast<int>(pOurs[i]) - static_cast<int>(std::round(vVtk[i])));
    nWorst = std::max(nWorst, nDiff);
    nOff += nDiff != 0 ? 1 : 0;
  }
  std::printf(
      "plane (e) against vtkImageReslice (%d x %d, double-oblique, linear): %zu of %zu pixels differ, by at "
      "most %d: %s\n",
      plane.columns, plane.rows, nOff, nPixels, nWorst, nWorst <= 1 ? "within one grey level" : "FAILED");
  return nWorst <= 1;
}
#endif

std::size_t g_nTrackedBytes = 0;
void CountTracked(std::size_t nSize, const char*, int) { g_nTrackedBytes += nSize; }

// Peak heap above what was live before, over one call made on a fresh
// object and released afterwards; and the bytes the library's tracked
// allocator handed out during it.
template <class FN>
void PrintCallMemory(const char* pszEntry, std::size_t nOutBytes, std::size_t nSectionBytes, FN fnCall) {
  const std::size_t nBefore = LiveHeapBytes();
  ResetPeakHeap();
  g_nTrackedBytes = 0;
  MPR_ALLOC_OBSERVER pfnPrevious = MprSetAllocationObserver(CountTracked);
  fnCall();
  MprSetAllocationObserver(pfnPrevious);
  const std::size_t nPeak = PeakHeapBytes() - nBefore;
  const double dKiB = 1024.0;
  std::printf(
      "  %-22s peak %8.1f KiB = output %7.1f + section %6.1f + %6.1f KiB tables/path; tracked new %8.1f "
      "KiB\n",
      pszEntry, nPeak / dKiB, nOutBytes / dKiB, nSectionBytes / dKiB,
      (static_cast<double>(nPeak) - nOutBytes - nSectionBytes) / dKiB, g_nTrackedBytes / dKiB);
}

void PrintMemory(tagCASE_DATA& data) {
  if (!PeakMemoryAvailable()) {
    std::printf("working memory: not measured on this platform\n");
    return;
  }
  CBenchStack& stack = *data.pStack;
  const tagBENCH_CASE& c = stack.Case();
  CMPR geometry;
  geometry.SetWH(c.ptStart, c.ptEnd, c.nCount, c.dSpacing, MPR_ROW_PITCH);
  const std::size_t nOut8 = static_cast<std::size_t>(geometry.m_nWidth) * geometry.m_nHeight;
  const std::size_t nSection8 = static_cast<std::size_t>(geometry.m_nWidth) * c.nCount;
  geometry.SetWH(c.ptStart, c.ptEnd, c.nCount, c.dSpacing, c.dPixelSize);
  const std::size_t nOut16 = static_cast<std::size_t>(geometry.m_nWidth) * geometry.m_nHeight * 2;
  std::printf("working memory of one call, %s case (peak heap during the call, result included):\n",
              c.pszName);
  for (B_Style nStyle : {B_Line, B_Beizier}) {
    PrintCallMemory(nStyle == B_Line ? kRebuildLine : kRebuildBezier, nOut8, nSection8, [&] {
      CMPR mpr;
      delete[] mpr.MPRRebuild(c.ptStart, c.ptEnd, c.nCount, c.dSpacing, stack.Slices8(), c.nWidth, c.nHeight,
                              nStyle);
    });
  }
  PrintCallMemory(kMatrixLine, nOut8, nSection8, [&] {
    CMPR mpr;
    delete[] mpr.LineMPR(c.ptStart, c.ptEnd, c.dSpacing, c.nWidth, stack.Matrices8());
  });
  PrintCallMemory(kLine16, nOut16, 0, [&] {
    CMPR mpr;
    mpr.LineMPR16(c.ptStart, c.ptEnd, c.dSpacing, c.dPixelSize, c.nWidth, c.nHeight, stack.Matrices16());
  });
  // The reformat cases keep their last result, so each call's output is
  // measured on a fresh set of cases, created before the count starts.
  const std::pair<const char*, std::function<std::size_t(CReformatCases&)>> reformatCalls[] = {
      {kReformatStraight, [](CReformatCases& r) { return r.Straight(); }},
      {kReformatCurve, [](CReformatCases& r) { return r.Curve(); }},
      {kReformatSlab, [](CReformatCases& r) { return r.Slab(); }},
      {kReformatCuts1, [](CReformatCases& r) { return r.Cuts(1); }},
      {kReformatCuts4, [](CReformatCases& r) { return r.Cuts(4); }},
      {kReformatCutsKept, [](CReformatCases& r) { return r.KeptCuts(); }},
  };
  for (const auto& call : reformatCalls) {
    CReformatCases fresh(stack);
    CReformatCases probe(stack);
    const std::size_t nOut = call.second(probe);
    PrintCallMemory(call.first, nOut, 0, [&] { call.second(fresh); });
  }
}

std::string MachineName() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string strLine;
  while (std::getline(cpuinfo, strLine)) {
    if (strLine.rfind("model name", 0) == 0) {
      const std::size_t nColon = strLine.find(':');
      return nColon == std::string::npos ? strLine : strLine.substr(nColon + 2);
    }
  }
  return "unknown CPU";
}

// "12.34" or "-" when either time is missing.
std::string Ratio(double dTime, double dReference) {
  if (dTime <= 0.0 || dReference <= 0.0) {
    return "-";
  }
  char szText[32];
  std::snprintf(szText, sizeof szText, "%.2f", dTime / dReference);
  return szText;
}

void PrintTable(const CMedianReporter& reporter) {
  std::printf(
      "\nMedian real time of the repetitions, ms, and its ratio to each reference (time / reference):\n");
  std::printf("machine: %s, one thread\n", MachineName().c_str());
  for (const tagBENCH_CASE& c : kCases) {
    const double dVtk = reporter.Median(EntryName(kVtk, c));
    const double dPlain16 = reporter.Median(EntryName(kPlain16, c));
    const double dBound16 = reporter.Median(EntryName(kBound16, c));
    const double dGather8 = reporter.Median(EntryName(kGather8, c));
    const double dLine8 = reporter.Median(EntryName(kRebuildLine, c));
    std::printf("\n%s case\n", c.pszName);
    std::printf("| %-24s | %9s | %8s | %8s | %8s | %8s | %8s |\n", "entry", "median ms", "/ VTK", "/ plain16",
                "/ bound16", "/ gather8", "/ B_Line");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(26, '-').c_str(),
                std::string(10, '-').append(":").c_str(), std::string(9, '-').append(":").c_str(),
                std::string(9, '-').append(":").c_str(), std::string(9, '-').append(":").c_str(),
                std::string(9, '-').append(":").c_str(), std::string(9, '-').append(":").c_str());
    for (const char* pszEntry : {kLine16, kRebuildLine, kRebuildBezier, kMatrixLine, kVtk, kPlain16, kBound16,
                                 kPlainRead16, kGather8, kReformatStraight, kReformatCurve, kReformatSlab,
                                 kReformatCuts1, kReformatCuts4, kReformatCutsKept, kStream1, kStream4}) {
      const double d = reporter.Median(EntryName(pszEntry, c));
      if (d < 0.0) {
        continue;
      }
      std::printf("| %-24s | %9.3f | %8s | %8s | %8s | %8s | %8s |\n", pszEntry, d, Ratio(d, dVtk).c_str(),
                  Ratio(d, dPlain16).c_str(), Ratio(d, dBound16).c_str(), Ratio(d, dGather8).c_str(),
                  Ratio(d, dLine8).c_str());
    }
  }
}

enum eGOAL { GOAL_MET, GOAL_MISSED, GOAL_NOT_MEASURED };

// A goal on the big case: time of entry A / (dScale x time of entry B),
// at most or at least dLimit.
struct tagGOAL {
  std::string strWhat;
  std::string strA;
  std::string strB;
  double dScale;
  double dLimit;  // none for a reference, printed but not a goal
  bool bAtLeast;
  bool bReference = false;
};

// nAcross: the samples across the slab of (c); nPlaneAcross: of (g).
std::vector<tagGOAL> Goals(int nAcross, int nPlaneAcross) {
  const tagBENCH_CASE& big = kCases[0];
  const auto name = [&](const char* pszEntry) { return EntryName(pszEntry, big); };
  std::vector<tagGOAL> vGoals = {
      {"vtkImageReslice / LineMPR16 (speed-up)", name(kVtk), name(kLine16), 1.0, 8.0, true},
      {"LineMPR16 / read-once bound", name(kLine16), name(kBound16), 1.0, 1.5, false},
      {"MPRRebuild B_Line / plain gather", name(kRebuildLine), name(kGather8), 1.0, 1.5, false},
  };
  for (const tagBENCH_CASE& c : kCases) {
    vGoals.push_back({std::string("MPRRebuild B_Beizier / B_Line, ") + c.pszName,
                      EntryName(kRebuildBezier, c), EntryName(kRebuildLine, c), 1.0, 3.0, false});
  }
  vGoals.push_back(
      {"reformat (a) straight / LineMPR16", name(kReformatStraight), name(kLine16), 1.0, 1.3, false});
  vGoals.push_back(
      {"reformat (b) 12-point curve / LineMPR16", name(kReformatCurve), name(kLine16), 1.0, 1.5, false});
  vGoals.push_back({"reformat (c) 5 mm max / (" + std::to_string(nAcross) + " samples x (a))",
                    name(kReformatSlab), name(kReformatStraight), static_cast<double>(nAcross), 0.6, false});
  // Threads started per call are held to the kept threads' speed-up rather
  // than to a fixed one: the memory a machine reads grows less than
  // fourfold from one thread to four (the reference row below measures
  // it), which bounds both alike.
  vGoals.push_back({"reformat (d) 100 cuts, 1 thread / 4 kept threads (speed-up)", name(kReformatCuts1),
                    name(kReformatCutsKept), 1.0, 3.0, true});
  vGoals.push_back({"reformat (d) 100 cuts, 1 thread / 4 threads (speed-up)", name(kReformatCuts1),
                    name(kReformatCuts4), 1.0, 0.0, true, true});
  vGoals.push_back({"reformat (d) 4 threads per call / 4 kept (of the speed-up)", name(kReformatCutsKept),
                    name(kReformatCuts4), 1.0, 0.8, true});
  vGoals.push_back({"plane (e) vtkImageReslice / ours, 1 thread (speed-up)", name(kVtkPlane), name(kPlaneOne),
                    1.0, 6.0, true});
  vGoals.push_back(
      {"plane (f) 1 thread / 4 kept threads (speed-up)", name(kPlaneOne), name(kPlaneKept), 1.0, 2.5, true});
  vGoals.push_back({"plane (g) 10 mm max / (" + std::to_string(nPlaneAcross) + " samples x (e))",
                    name(kPlaneSlab), name(kPlaneOne), static_cast<double>(nPlaneAcross), 0.6, false});
  vGoals.push_back({"straightened (h) / plane of as many pixels", name(kStraightened), name(kSameCountPlane),
                    1.0, 1.5, false});
  vGoals.push_back({"reference: reading every slice, 1 thread / 4 threads", name(kStream1), name(kStream4),
                    1.0, 0.0, true, true});
  return vGoals;
}

double Quotient(double dA, double dB) { return (dA > 0.0 && dB > 0.0) ? dA / dB : -1.0; }

// "all met", "not all met" or "not all measured".
const char* Verdict(const std::vector<eGOAL>& vGoals) {
  if (std::find(vGoals.begin(), vGoals.end(), GOAL_MISSED) != vGoals.end()) {
    return "not all met";
  }
  if (std::find(vGoals.begin(), vGoals.end(), GOAL_NOT_MEASURED) != vGoals.end()) {
    return "not all measured";
  }
  return "all met";
}

// Prints one goal's ratio (strSpread after it, may be empty) and adds how
// it came out to *pOutcomes; a reference is printed only. dRatio <= 0: not
// measured.
void PrintOutcome(const tagGOAL& goal, double dRatio, const std::string& strSpread,
                  std::vector<eGOAL>* pOutcomes) {
  if (dRatio <= 0.0) {
    std::printf("  %-60s not measured\n", goal.strWhat.c_str());
    if (!goal.bReference) {
      pOutcomes->push_back(GOAL_NOT_MEASURED);
    }
    return;
  }
  if (goal.bReference) {
    std::printf("  %-60s %6.2f%s (no goal)\n", goal.strWhat.c_str(), dRatio, strSpread.c_str());
    return;
  }
  const bool bMet = goal.bAtLeast ? dRatio >= goal.dLimit : dRatio <= goal.dLimit;
  std::printf("  %-60s %6.2f%s (goal %s %.1f): %s\n", goal.strWhat.c_str(), dRatio, strSpread.c_str(),
              goal.bAtLeast ? ">=" : "<=", goal.dLimit, bMet ? "met" : "MISSED");
  pOutcomes->push_back(bMet ? GOAL_MET : GOAL_MISSED);
}

// The goals on the ratios of the medians in the table.
const char* PrintGoals(const std::vector<tagGOAL>& vGoals, const CMedianReporter& reporter) {
  std::vector<eGOAL> vOutcomes;
  std::printf("\nGoals, big case (ratios of the medians of the repetitions):\n");
  for (const tagGOAL& goal : vGoals) {
    PrintOutcome(goal, Quotient(reporter.Median(goal.strA), goal.dScale * reporter.Median(goal.strB)), "",
                 &vOutcomes);
  }
  return Verdict(vOutcomes);
}

// The same goals timed again in pairs, for the goals whose two entries ran
// above (a filtered run pairs only what it timed).
const char* PrintPairedGoals(const std::vector<tagGOAL>& vGoals, const CMedianReporter& reporter) {
  constexpr int kRounds = 61;
  constexpr double kBurstMs = 10.0;
  std::vector<eGOAL> vOutcomes;
  std::printf(
      "\nGoals, big case, timed in pairs (median of %d rounds; a round times at least %.0f ms of calls of "
      "either entry, back to back, each after one untimed call; quartiles of the rounds in brackets):\n",
      kRounds, kBurstMs);
  for (const tagGOAL& goal : vGoals) {
    tagPAIRED_RATIO paired;
    if (reporter.Median(goal.strA) >= 0.0 && reporter.Median(goal.strB) >= 0.0) {
      paired = PairedRatio(g_Calls[goal.strA], g_Calls[goal.strB], kRounds, kBurstMs);
    }
    char szSpread[48] = "";
    if (paired.dMedian > 0.0) {
      std::snprintf(szSpread, sizeof szSpread, " [%.2f-%.2f]", paired.dLow / goal.dScale,
                    paired.dHigh / goal.dScale);
    }
    PrintOutcome(goal, paired.dMedian > 0.0 ? paired.dMedian / goal.dScale : -1.0, szSpread, &vOutcomes);
  }
  return Verdict(vOutcomes);
}

// Google Benchmark's flags, with this program's defaults for the ones the
// caller did not give.
std::vector<char*> WithDefaults(int argc, char** argv, std::vector<std::string>& vStorage) {
  // Repetitions of all entries interleaved in random order, so that a slow
  // spell of a shared machine spreads over the entries instead of landing
  // on one of them and skewing its ratios.
  const char* const kDefaults[] = {"--benchmark_repetitions=9", "--benchmark_report_aggregates_only=true",
                                   "--benchmark_min_time=0.2", "--benchmark_enable_random_interleaving=true"};
  std::vector<char*> vArgs(argv, argv + argc);
  for (const char* pszDefault : kDefaults) {
    const std::string strKey(pszDefault, std::strchr(pszDefault, '=') + 1);
    const bool bGiven = std::any_of(vArgs.begin(), vArgs.end(), [&](const char* psz) {
      return std::strncmp(psz, strKey.c_str(), strKey.size()) == 0;
    });
    if (!bGiven) {
      vStorage.emplace_back(pszDefault);
    }
  }
  for (std::string& str : vStorage) {
    vArgs.push_back(&str[0]);
  }
  return vArgs;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> vStorage;
  vStorage.reserve(8);
  std::vector<char*> vArgs = WithDefaults(argc, argv, vStorage);
  int nArgs = static_cast<int>(vArgs.size());
  vArgs.push_back(nullptr);
  benchmark::Initialize(&nArgs, vArgs.data());
  if (benchmark::ReportUnrecognizedArguments(nArgs, vArgs.data())) {
    return 2;
  }

  bool bAgree = true;
  std::vector<tagCASE_DATA> vData(sizeof kCases / sizeof kCases[0]);
  for (std::size_t i = 0; i < vData.size(); ++i) {
    tagCASE_DATA& data = vData[i];
    data.pStack = std::make_unique<CBenchStack>(kCases[i]);
    data.pGather = std::make_unique<CPlainGather8>(*data.pStack);
    data.pBound = std::make_unique<CReadOnceBound16>(*data.pStack);
    data.pStream = std::make_unique<CSliceStream16>(*data.pStack);
    data.pReformat = std::make_unique<CReformatCases>(*data.pStack);
    if (i == 0) {
      data.pPlanes = std::make_unique<CPlaneCases>(*data.pStack);
    }
    {
      const tagBENCH_CASE& c = kCases[i];
      CMPR mpr;
      const unsigned short* p16 = mpr.LineMPR16(c.ptStart, c.ptEnd, c.dSpacing, c.dPixelSize, c.nWidth,
                                                c.nHeight, data.pStack->Matrices16());
      tagLEGACY_AGREEMENT agreement;
      if (p16 != nullptr) {
        agreement = data.pReformat->CompareWithLine16(p16, mpr.m_nWidth, mpr.m_nHeight);
      }
      const bool bWithin =
          agreement.bCompared && agreement.nWorstNonNegative <= 1 && agreement.nWorstNegative <= 2;
      std::printf(
          "reformat (a) against LineMPR16, %s: at most %d grey levels apart where LineMPR16 is >= 0, %d "
          "where it "
          "is < 0 (it truncates v + 0.5 toward zero): %s; (d) draws %d cuts\n",
          c.pszName, agreement.nWorstNonNegative, agreement.nWorstNegative,
          bWithin ? "as expected" : "FAILED", data.pReformat->CutCount());
      bAgree &= bWithin;
    }
    std::printf("case %s; the 16-bit reslice reads %d slices\n", data.pStack->Describe().c_str(),
                data.pBound->NeededSlices());
#if MPR_BENCH_HAVE_VTK
    data.pVtk = std::make_unique<CVtkReslice16>(*data.pStack);
    bAgree &= PrintVtkAgreement(data);
    if (data.pPlanes) {
      data.pVtkPlane = std::make_unique<CVtkPlane16>(*data.pStack, data.pPlanes->Grid());
      bAgree &= PrintPlaneAgreement(data);
    }
#endif
  }
#if !MPR_BENCH_HAVE_VTK
  std::printf("VTK was not found when this program was built: no vtkImageReslice comparison\n");
#endif
  PrintMemory(vData[0]);
  std::fflush(stdout);

  for (tagCASE_DATA& data : vData) {
    RegisterCase(data);
  }
  CMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintTable(reporter);
  const std::vector<tagGOAL> vGoals =
      Goals(vData[0].pReformat->SlabSamples(), vData[0].pPlanes->SlabSamples());
  const char* pszGoals = PrintGoals(vGoals, reporter);
  std::fflush(stdout);
  const char* pszPaired = PrintPairedGoals(vGoals, reporter);
#if MPR_BENCH_HAVE_VTK
  std::printf("\nvtkImageReslice agreement within one grey level: %s; goals: %s (medians), %s (in pairs)\n",
              bAgree ? "yes" : "NO", pszGoals, pszPaired);
#else
  std::printf("\nno vtkImageReslice comparison in this build; goals: %s (medians), %s (in pairs)\n", pszGoals,
              pszPaired);
#endif
  return bAgree ? 0 : 1;
}
