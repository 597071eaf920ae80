// The command-line tool's handling of what it reads: slice headers with any
// geometry and format values assembled into a series (checks, sorting along
// the normal, spacing), the section computed from the assembled series as the
// tool does it, the option parser over any argument list, and the decoders
// of slice bytes and DICOM decimal strings over raw input; with GDCM, the
// functional groups of enhanced multi-frame files over fuzzed values.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <mpr/series/Assembly.h>
#include <mpr/series/DicomValues.h>
#include <mpr/series/Selection.h>
#include <mpr/series/Series.h>
#include <mpr/series/Text.h>
#include <mpr/series/Windowing.h>
#if defined(MPR_FUZZ_GDCM)
#include <gdcmDataSet.h>
#include <unistd.h>

#include <cstdio>

#include <mpr/series/MultiFrame.h>

#include "GdcmBuilding.h"
#endif

#include "FuzzInput.h"
#include "FuzzSupport.h"
#include "Harnesses.h"
#include "Options.h"
#include "Section.h"
#include "SliceWire.h"

namespace mpr_fuzz {
namespace {

using mpr::series::Slice;
using mpr::series::SliceHeader;

constexpr int kMaxHeaders = 64;
constexpr int kMaxArguments = 12;

std::string AnyText(CFuzzInput& in, std::size_t max) {
  const std::size_t nLength = static_cast<std::size_t>(in.Range(0, static_cast<int>(max)));
  std::string strText;
  for (std::size_t i = 0; i < nLength && !in.IsExhausted(); ++i) {
    strText.push_back(static_cast<char>(in.Byte()));
  }
  return strText;
}

// A geometry value: mostly one that a scanner writes (a few hundred mm in
// steps of 1/64 mm), otherwise any double.
double Millimetres(CFuzzInput& in) {
  return in.Byte() % 4 == 0 ? in.AnyDouble() : in.Range(-32768, 32767) / 64.0;
}

// What the slices of one decoded series share, before each slice's own
// departures from it.
struct tagTEMPLATE {
  int nColumns, nRows, bits, stored, representation;
  std::string strPhotometric;
  double adOrientation[6];
  double normal[3];
  double origin[3];
  double dSpacing;
  double adPixelSpacing[2];
  double dSlope, dIntercept;
};

void DecodeOrientation(CFuzzInput& in, tagTEMPLATE* pT) {
  static const double kPlanes[][6] = {{1, 0, 0, 0, 1, 0},
                                      {1, 0, 0, 0, 0, -1},
                                      {0, 1, 0, 0, 0, -1},
                                      {0, 1, 0, 0.8, 0, -0.6},
                                      {-1, 0, 0, 0, -1, 0}};
  const std::uint8_t nPick = in.Byte();
  if (nPick % 8 < 5) {
    std::memcpy(pT->adOrientation, kPlanes[nPick % 8], sizeof(pT->adOrientation));
  } else if (nPick % 8 < 7) {
    // An oblique plane: row (cos a, sin a, 0), column turned by b about it.
    const double a = in.Range(0, 4095) / 4096.0 * 6.283185307179586;
    const double b = in.Range(0, 4095) / 4096.0 * 6.283185307179586;
    const double adPlane[6] = {
        std::cos(a), std::sin(a), 0, -std::sin(a) * std::cos(b), std::cos(a) * std::cos(b), std::sin(b)};
    std::memcpy(pT->adOrientation, adPlane, sizeof(pT->adOrientation));
  } else {
    for (double& d : pT->adOrientation) {
      d = in.Bool() ? in.Range(-2, 2) : in.AnyDouble();
    }
  }
  const double* r = pT->adOrientation;
  pT->normal[0] = r[1] * r[5] - r[2] * r[4];
  pT->normal[1] = r[2] * r[3] - r[0] * r[5];
  pT->normal[2] = r[0] * r[4] - r[1] * r[3];
}

tagTEMPLATE DecodeTemplate(CFuzzInput& in) {
  tagTEMPLATE t;
  t.nColumns = in.Size(1, 256);
  t.nRows = in.Size(1, 256);
  const std::uint8_t format = in.Byte();
  t.bits = (format & 1) != 0 ? 8 : 16;
  t.stored = (format & 2) != 0 ? 12 : t.bits;
  t.representation = (format & 4) != 0 ? 1 : 0;
  t.strPhotometric = (format & 8) != 0 ? "MONOCHROME1" : "MONOCHROME2";
  if ((format & 0x30) == 0x30) {
    // A format the tool does not take, or nonsense.
    t.bits = in.AnyInt();
    t.stored = in.AnyInt();
    t.representation = in.AnyInt();
    t.strPhotometric = in.Bool() ? "RGB" : AnyText(in, 16);
  }
  DecodeOrientation(in, &t);
  for (double& d : t.origin) {
    d = Millimetres(in);
  }
  t.dSpacing = in.Byte() % 4 == 0 ? in.AnyDouble() : in.Range(1, 2048) / 128.0;
  for (double& d : t.adPixelSpacing) {
    d = in.Byte() % 4 == 0 ? in.AnyDouble() : in.Range(1, 512) / 256.0;
  }
  // Mostly no rescale; otherwise any, huge ones included, which carry the
  // rescaled values to the ends of the double range.
  const bool bRescale = in.Byte() % 4 == 0;
  t.dSlope = bRescale ? in.AnyDouble() : 1.0;
  t.dIntercept = bRescale ? in.AnyDouble() : 0.0;
  return t;
}

// Slice nPlace of the series, with whatever the input makes it differ in.
SliceHeader DecodeHeader(CFuzzInput& in, const tagTEMPLATE& t, int nPlace) {
  SliceHeader h;
  h.source = "IM" + std::to_string(nPlace);
  h.seriesUid = "1.2.840.1";
  h.columns = t.nColumns;
  h.rows = t.nRows;
  h.bitsAllocated = t.bits;
  h.bitsStored = t.stored;
  h.pixelRepresentation = t.representation;
  h.photometric = t.strPhotometric;
  h.hasOrientation = true;
  std::memcpy(h.orientation, t.adOrientation, sizeof(h.orientation));
  h.hasPosition = true;
  for (int k = 0; k < 3; ++k) {
    h.position[k] = t.origin[k] + t.normal[k] * t.dSpacing * nPlace;
  }
  h.hasPixelSpacing = true;
  std::memcpy(h.pixelSpacing, t.adPixelSpacing, sizeof(h.pixelSpacing));
  h.slope = t.dSlope;
  h.intercept = t.dIntercept;
  // Most slices follow the template; the flags say where one departs.
  const std::uint8_t nFlags = in.Byte();
  if (nFlags < 0xC0) {
    return h;
  }
  switch (in.Byte() % 12) {
    case 0:
      h.source = in.Bool() ? "IM0" : AnyText(in, 8);
      break;
    case 1:
      h.seriesUid = AnyText(in, 8);
      break;
    case 2:
      h.columns = in.Bool() ? t.nColumns + in.Range(-1, 1) : in.AnyInt();
      h.rows = in.Bool() ? t.nRows + in.Range(-1, 1) : in.AnyInt();
      break;
    case 3:
      h.frames = in.AnyInt();
      h.samplesPerPixel = in.AnyInt();
      break;
    case 4:
      h.bitsAllocated = in.AnyInt();
      h.bitsStored = in.AnyInt();
      h.pixelRepresentation = in.AnyInt();
      break;
    case 5:
      // Off the grid along the normal by a fraction of the spacing (a
      // rounded position, a missing or an extra slice).
      for (int k = 0; k < 3; ++k) {
        h.position[k] += t.normal[k] * t.dSpacing * (in.Range(-64, 64) / 32.0);
      }
      break;
    case 6:
      // Shifted within the plane.
      for (int k = 0; k < 3; ++k) {
        h.position[k] += t.adOrientation[k] * Millimetres(in);
      }
      break;
    case 7:
      h.hasPosition = in.Bool();
      for (double& d : h.position) {
        d = in.Bool() ? d : in.AnyDouble();
      }
      break;
    case 8: {
      h.hasOrientation = in.Bool();
      const int k = in.Range(0, 5);
      h.orientation[k] += in.Bool() ? in.Range(-64, 64) / 16384.0 : in.AnyDouble();
      break;
    }
    case 9:
      h.hasPixelSpacing = in.Bool();
      h.pixelSpacing[in.Range(0, 1)] *= in.Bool() ? 1.0005 : in.AnyDouble();
      break;
    case 10:
      h.slope = in.Bool() ? in.Range(-8, 8) / 4.0 : in.AnyDouble();
      h.intercept = in.Bool() ? in.Range(-2048, 2048) : in.AnyDouble();
      break;
    default:
      h.hasWindow = true;
      h.windowCenter = in.Bool() ? in.Range(-2048, 4096) : in.AnyDouble();
      h.windowWidth = in.Bool() ? in.Range(-2, 4096) : in.AnyDouble();
      break;
  }
  return h;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

bool SameHeader(const SliceHeader& a, const SliceHeader& b) {
  bool bSame = a.source == b.source && a.seriesUid == b.seriesUid && a.columns == b.columns &&
               a.rows == b.rows && a.frames == b.frames && a.frame == b.frame && a.volumes == b.volumes &&
               a.samplesPerPixel == b.samplesPerPixel && a.bitsAllocated == b.bitsAllocated &&
               a.bitsStored == b.bitsStored && a.pixelRepresentation == b.pixelRepresentation &&
               a.photometric == b.photometric && a.hasPosition == b.hasPosition &&
               a.hasOrientation == b.hasOrientation && a.hasPixelSpacing == b.hasPixelSpacing &&
               a.hasWindow == b.hasWindow && SameBits(a.slope, b.slope) &&
               SameBits(a.intercept, b.intercept) && SameBits(a.windowCenter, b.windowCenter) &&
               SameBits(a.windowWidth, b.windowWidth);
  for (int k = 0; k < 3; ++k) {
    bSame = bSame && SameBits(a.position[k], b.position[k]);
  }
  for (int k = 0; k < 6; ++k) {
    bSame = bSame && SameBits(a.orientation[k], b.orientation[k]);
  }
  return bSame && SameBits(a.pixelSpacing[0], b.pixelSpacing[0]) &&
         SameBits(a.pixelSpacing[1], b.pixelSpacing[1]);
}

// An accepted series: every header once in the order, at least two slices,
// the first header's size and format, a finite positive spacing and pixel
// spacing, slices rising along the normal, and a usable window if any.
void CheckLayout(const std::vector<SliceHeader>& vecHeaders, const mpr::series::SeriesLayout& layout) {
  const std::size_t n = vecHeaders.size();
  MPR_FUZZ_CHECK(n >= 2 && layout.order.size() == n);
  std::vector<bool> vSeen(n, false);
  for (std::size_t k : layout.order) {
    MPR_FUZZ_CHECK(k < n && !vSeen[k]);
    vSeen[k] = true;
  }
  const SliceHeader& first = vecHeaders.front();
  MPR_FUZZ_CHECK(layout.width == first.columns && layout.height == first.rows);
  MPR_FUZZ_CHECK(layout.width >= 1 && layout.height >= 1);
  MPR_FUZZ_CHECK(layout.isSigned == (first.pixelRepresentation != 0));
  MPR_FUZZ_CHECK(std::isfinite(layout.sliceSpacing) && layout.sliceSpacing > 0);
  MPR_FUZZ_CHECK(std::isfinite(layout.rowSpacing) && layout.rowSpacing > 0);
  MPR_FUZZ_CHECK(std::isfinite(layout.columnSpacing) && layout.columnSpacing > 0);
  if (layout.hasWindow) {
    MPR_FUZZ_CHECK(std::isfinite(layout.windowCenter) && std::isfinite(layout.windowWidth) &&
                   layout.windowWidth >= 1);
  }
  // Depth along the unit normal, in the tool's own arithmetic.
  const double* r = first.orientation;
  const double normal[3] = {r[1] * r[5] - r[2] * r[4], r[2] * r[3] - r[0] * r[5], r[0] * r[4] - r[1] * r[3]};
  const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  const double adUnit[3] = {normal[0] / length, normal[1] / length, normal[2] / length};
  double dPrevious = -INFINITY;
  for (std::size_t k : layout.order) {
    const double* p = vecHeaders[k].position;
    const double dDepth = p[0] * adUnit[0] + p[1] * adUnit[1] + p[2] * adUnit[2];
    MPR_FUZZ_CHECK(dDepth > dPrevious);
    dPrevious = dDepth;
  }
}

// The uneven rule takes what the even one takes, in the same order, and
// more: its stacks carry their positions along the normal, rising, and an
// uneven one says which slices break the grid. It takes no input of its
// own, so that the corpora decode as before.
void CheckUnevenRule(const std::vector<SliceHeader>& vecHeaders, bool bEvenAssembled,
                     const mpr::series::SeriesLayout& even) {
  mpr::series::SeriesLayout layout;
  std::string errorText;
  const bool bAssembled =
      mpr::series::AssembleSeries(vecHeaders, &layout, &errorText, mpr::series::SpacingRule::kUneven);
  MPR_FUZZ_CHECK(!bEvenAssembled || bAssembled);
  if (!bAssembled) {
    MPR_FUZZ_CHECK(!errorText.empty());
    return;
  }
  CheckLayout(vecHeaders, layout);
  MPR_FUZZ_CHECK(layout.slicePositions.size() == vecHeaders.size());
  for (std::size_t i = 1; i < layout.slicePositions.size(); ++i) {
    MPR_FUZZ_CHECK(layout.slicePositions[i] > layout.slicePositions[i - 1]);
  }
  MPR_FUZZ_CHECK(layout.evenlySpaced == bEvenAssembled);
  MPR_FUZZ_CHECK(layout.evenlySpaced == layout.spacingNote.empty());
  if (bEvenAssembled) {
    MPR_FUZZ_CHECK(layout.order == even.order && layout.slicePositions == even.slicePositions);
  }
}

// The pixels of a slice: mostly the size its header names, sometimes not.
std::vector<std::uint16_t> DecodePixels(CFuzzInput& in, const SliceHeader& h, CPixelSource& source) {
  long long pixels = static_cast<long long>(std::max(0, h.columns)) * std::max(0, h.rows);
  if (pixels > 256 * 256 || in.Byte() % 16 == 0) {
    pixels = in.Range(0, 64);
  }
  std::vector<std::uint16_t> vPixels(static_cast<std::size_t>(pixels));
  const std::uint64_t nMask = in.Bool() ? 0xFFFF : 0x0FFF;
  for (std::uint16_t& n : vPixels) {
    n = static_cast<std::uint16_t>(source.Next() & nMask);
  }
  return vPixels;
}

// The tool's own size rules, for leaving out sections too costly to fuzz.
long long PredictSectionPixels(const mpr::series::Series& series, const mprtool::SectionRequest& request) {
  const mpr::series::SeriesLayout& layout = series.layout;
  const double along = mprtool::SpacingAlongLine(layout, request.x0, request.y0, request.x1, request.y1);
  const double dx = static_cast<double>(request.x1) - request.x0;
  const double dy = static_cast<double>(request.y1) - request.y0;
  const double columns = std::trunc(std::sqrt(dx * dx + dy * dy)) + 1;
  double rows = 0;
  if (request.mode == mprtool::SectionMode::Trilinear) {
    const double pitch = request.hasPitch ? request.pitch : along;
    rows = std::floor((static_cast<double>(series.slices.size()) - 1.0) * layout.sliceSpacing / pitch) + 1;
  } else {
    rows = (static_cast<double>(series.slices.size()) - 1.0) * std::round(layout.sliceSpacing / along) + 1;
  }
  const double dPixels = columns * rows;
  return dPixels <= static_cast<double>(mprtool::kMaxSectionPixels) ? static_cast<long long>(dPixels) : 0;
}

// The section of an assembled series, as the tool computes it after reading.
void CallSection(CFuzzInput& in, const mpr::series::Series& series, CWorkBudget& budget) {
  const mpr::series::SeriesLayout& layout = series.layout;
  mprtool::SectionRequest request;
  const CPoint ptStart = AnyPoint(in, layout.width, layout.height);
  const CPoint ptEnd = AnyPoint(in, layout.width, layout.height);
  request.x0 = ptStart.x;
  request.y0 = ptStart.y;
  request.x1 = ptEnd.x;
  request.y1 = ptEnd.y;
  request.mode = static_cast<mprtool::SectionMode>(in.Range(0, 2));
  request.window = in.Bool() ? mpr::series::DefaultWindow(series)
                             : mpr::series::Window{in.Range(-2048, 4096) + 0.0, in.Range(1, 4096) + 0.0};
  if (in.Bool()) {
    request.hasPitch = true;
    request.pitch = in.Range(1, 4096) / 256.0;
  }
  std::string errorText;
  const bool bOnSlice =
      InSlice(ptStart, layout.width, layout.height) && InSlice(ptEnd, layout.width, layout.height);
  MPR_FUZZ_CHECK(mprtool::CheckLine(layout, request.x0, request.y0, request.x1, request.y1, &errorText) ==
                 bOnSlice);
  // Windowing goes through a table of every 16-bit pattern per slice; the
  // trilinear reslice reads eight samples per pixel.
  const long long nWindowing =
      static_cast<long long>(series.slices.size()) * (65536 + layout.width * layout.height);
  const long long pixels = bOnSlice ? PredictSectionPixels(series, request) : 0;
  if (!budget.Take(nWindowing + 8 * pixels)) {
    return;
  }
  const std::vector<std::vector<std::uint8_t>> vGrey = mprtool::WindowStack(series, request.window);
  mprtool::Section section;
  errorText.clear();
  if (mprtool::ComputeSection(series, &vGrey, request, &section, &errorText)) {
    MPR_FUZZ_CHECK(bOnSlice && section.nWidth >= 1 && section.nHeight >= 1);
    const std::size_t nOut =
        static_cast<std::size_t>(section.nWidth) * static_cast<std::size_t>(section.nHeight);
    MPR_FUZZ_CHECK(section.vecGrey.size() == nOut);
    MPR_FUZZ_CHECK(request.mode != mprtool::SectionMode::Trilinear || section.raw.size() == nOut);
    MPR_FUZZ_CHECK(!std::isnan(section.columnMm) && !std::isnan(section.rowMm));
  } else {
    MPR_FUZZ_CHECK(!errorText.empty());
  }
}

// Finding the series among the headers: the groups split them, every
// header in one group; a pick names a group or says why not; the slices
// left out as strays are fewer than half, each once.
// It takes no input of its own, so that the corpora decode as before.
void CheckSelection(const std::vector<SliceHeader>& vecHeaders) {
  const std::vector<mpr::series::SeriesGroup> vecGroups = mpr::series::GroupSeries(vecHeaders);
  std::vector<int> vCount(vecHeaders.size(), 0);
  for (const mpr::series::SeriesGroup& group : vecGroups) {
    MPR_FUZZ_CHECK(!group.members.empty());
    for (std::size_t i : group.members) {
      MPR_FUZZ_CHECK(i < vecHeaders.size() && vecHeaders[i].seriesUid == group.uid);
      ++vCount[i];
    }
  }
  MPR_FUZZ_CHECK(std::all_of(vCount.begin(), vCount.end(), [](int n) { return n == 1; }));
  static const char* const kSelectors[] = {"", "1", "2", "0", "65", "1.2.840.1", "x"};
  const std::string strSelector = kSelectors[vecHeaders.size() % 7];
  std::size_t nPicked = 0;
  std::string errorText;
  if (mpr::series::SelectSeries(vecGroups, strSelector, &nPicked, &errorText)) {
    MPR_FUZZ_CHECK(nPicked < vecGroups.size());
  } else {
    MPR_FUZZ_CHECK(!errorText.empty());
  }
  const std::vector<std::size_t> vecStrays = mpr::series::FindStrays(vecHeaders);
  MPR_FUZZ_CHECK(2 * vecStrays.size() < vecHeaders.size() || vecStrays.empty());
  for (std::size_t k = 0; k < vecStrays.size(); ++k) {
    MPR_FUZZ_CHECK(vecStrays[k] < vecHeaders.size() && (k == 0 || vecStrays[k - 1] < vecStrays[k]));
  }
}

void CallAssembly(CFuzzInput& in, CWorkBudget& budget) {
  const tagTEMPLATE t = DecodeTemplate(in);
  const int nCount = in.Size(0, kMaxHeaders);
  std::vector<SliceHeader> vHeaders;
  for (int i = 0; i < nCount; ++i) {
    vHeaders.push_back(DecodeHeader(in, t, i));
  }
  // Listed as a folder would list them: shuffled.
  for (int nSwaps = in.Range(0, 8); nSwaps > 0 && vHeaders.size() > 1; --nSwaps) {
    std::swap(vHeaders[static_cast<std::size_t>(in.Range(0, nCount - 1))],
              vHeaders[static_cast<std::size_t>(in.Range(0, nCount - 1))]);
  }
  CheckSelection(vHeaders);
  mpr::series::SeriesLayout layout;
  std::string errorText;
  const bool bAssembled = mpr::series::AssembleSeries(vHeaders, &layout, &errorText);
  if (!bAssembled) {
    MPR_FUZZ_CHECK(!errorText.empty());
  } else {
    CheckLayout(vHeaders, layout);
  }
  CheckUnevenRule(vHeaders, bAssembled, layout);

  // The same headers with pixels, into a series ready to reslice.
  CPixelSource source(in.Seed());
  std::vector<Slice> vSlices;
  long long pixels = 0;
  for (const SliceHeader& h : vHeaders) {
    Slice slice;
    slice.header = h;
    slice.pixels = DecodePixels(in, h, source);
    pixels += static_cast<long long>(slice.pixels.size());
    vSlices.push_back(std::move(slice));
  }
  const std::vector<Slice> vListed = vSlices;
  mpr::series::Series series;
  errorText.clear();
  if (!mpr::series::AssembleSlices(std::move(vSlices), "fuzz", &series, &errorText)) {
    MPR_FUZZ_CHECK(!errorText.empty());
    return;
  }
  MPR_FUZZ_CHECK(bAssembled);
  MPR_FUZZ_CHECK(series.slices.size() == vListed.size() && series.layout.order.size() == vListed.size());
  for (std::size_t i = 0; i < series.slices.size(); ++i) {
    MPR_FUZZ_CHECK(series.layout.order[i] == i);
    // Slice i of the series is the listed slice the headers' order put there.
    MPR_FUZZ_CHECK(SameHeader(series.slices[i].header, vListed[layout.order[i]].header));
    MPR_FUZZ_CHECK(series.slices[i].pixels.size() == static_cast<std::size_t>(series.layout.width) *
                                                         static_cast<std::size_t>(series.layout.height));
  }
  if (budget.Take(pixels)) {
    const int nSections = in.Range(0, 2);
    for (int i = 0; i < nSections; ++i) {
      CallSection(in, series, budget);
    }
  }
}

// An argument list: options, values and folders from the tool's vocabulary,
// joined or split as a shell would pass them, or any bytes.
void CallOptions(CFuzzInput& in) {
  static const char* const kWords[] = {"--line",
                                       "--mode",
                                       "--window",
                                       "--pitch",
                                       "-o",
                                       "--output",
                                       "--overview",
                                       "--raw16",
                                       "-h",
                                       "--help",
                                       "--version",
                                       "--",
                                       "-",
                                       "",
                                       "linear",
                                       "bezier",
                                       "trilinear",
                                       "0,0,10,10",
                                       "+1,-2,3,4",
                                       "1,2,3",
                                       "1,2,3,4,5",
                                       "40,400",
                                       "40,0.5",
                                       "1e308,1e308",
                                       "nan,inf",
                                       "0.5",
                                       "-1",
                                       "0",
                                       "0x10",
                                       "+-1",
                                       "section.png",
                                       "folder",
                                       "--line=1,2,3,4",
                                       "--mode=trilinear",
                                       "--raw16=1",
                                       "--pitch=",
                                       "--output=section.png"};
  std::vector<std::string> vArgs;
  const int nArgs = in.Range(0, kMaxArguments);
  for (int i = 0; i < nArgs; ++i) {
    const std::uint8_t nPick = in.Byte();
    if (nPick < 0xE0) {
      vArgs.emplace_back(kWords[nPick % (sizeof(kWords) / sizeof(kWords[0]))]);
    } else {
      vArgs.push_back(AnyText(in, 24));
    }
  }
  mprtool::Options options;
  std::string errorText;
  if (!mprtool::ParseOptions(vArgs, &options, &errorText)) {
    MPR_FUZZ_CHECK(!errorText.empty());
    return;
  }
  if (options.hasWindow) {
    MPR_FUZZ_CHECK(std::isfinite(options.windowCenter) && std::isfinite(options.windowWidth) &&
                   options.windowWidth >= 1);
  }
  if (options.hasPitch) {
    MPR_FUZZ_CHECK(std::isfinite(options.pitch) && options.pitch > 0);
  }
  if (options.hasMaxMemory) {
    MPR_FUZZ_CHECK(std::isfinite(options.maxMemory) && options.maxMemory > 0);
  }
  if (!options.help && !options.version) {
    MPR_FUZZ_CHECK(!options.hasPitch || options.mode == mprtool::SectionMode::Trilinear);
    MPR_FUZZ_CHECK(!options.raw16 || options.mode == mprtool::SectionMode::Trilinear);
    MPR_FUZZ_CHECK(options.output != options.overview);
  }
  MPR_FUZZ_CHECK(std::strlen(mprtool::ModeName(options.mode)) > 1);
}

#if defined(MPR_FUZZ_GDCM)
// A decimal string value of nCount numbers, mostly as a scanner writes
// them. Never other bytes: GDCM parses these values itself while it reads
// the file, and asserts on some it cannot parse, which is GDCM's fault,
// not this code's (the tool reads in a process of its own for that).
std::string AnyDecimals(CFuzzInput& in, int nCount) {
  std::string strText;
  for (int i = 0; i < nCount; ++i) {
    const double d = in.Byte() % 8 == 0 ? in.AnyDouble() : in.Range(-32768, 32767) / 64.0;
    strText += (i > 0 ? "\\" : "") + mpr::series::FormatText("%.6g", std::isfinite(d) ? d : 0.0);
  }
  return strText;
}

// Up to four little-endian 32-bit values, or any bytes.
void PutLongs(CFuzzInput& in, gdcm::DataSet* pDs, std::uint16_t nGroup, std::uint16_t nElement) {
  std::string strBytes;
  if (in.Byte() % 4 == 0) {
    strBytes = AnyText(in, 18);
  } else {
    for (int i = in.Range(1, 4); i > 0; --i) {
      const std::uint32_t n = in.Bool() ? in.Range(0, 3) : in.U32();
      for (int b = 0; b < 4; ++b) {
        strBytes.push_back(static_cast<char>((n >> (8 * b)) & 0xFF));
      }
    }
  }
  gdcm::DataElement de(gdcm::Tag(nGroup, nElement));
  de.SetVR(gdcm::VR::UL);
  de.SetByteValue(strBytes.data(), static_cast<std::uint32_t>(strBytes.size()));
  pDs->Replace(de);
}

// An enhanced CT file that GDCM reads as such (frame count, size and pixel
// data agree), whose functional groups hold fuzzed values: positions,
// orientations, pixel measures, rescales, windows, frame content and the
// dimension index that splits the frames into volumes. Its frames' headers
// are placed, grouped into volumes and stacked, or refused with a reason.
void CallMultiFrame(CFuzzInput& in) {
  using mpr::series::testing::PutMacro;
  using mpr::series::testing::PutSequence;
  using mpr::series::testing::PutText;
  using mpr::series::testing::PutUnsignedShort;
  const int nFrames = in.Range(2, 6);
  const int nColumns = in.Range(1, 3);
  const int nRows = in.Range(1, 3);
  gdcm::DataSet ds;
  PutText(&ds, 0x0008, 0x0016, gdcm::VR::UI, "1.2.840.10008.5.1.4.1.1.2.1");
  PutText(&ds, 0x0008, 0x0018, gdcm::VR::UI, "1.2.3.4");
  PutText(&ds, 0x0020, 0x000E, gdcm::VR::UI, "1.2.3.5");
  PutText(&ds, 0x0028, 0x0008, gdcm::VR::IS, std::to_string(nFrames));
  PutUnsignedShort(&ds, 0x0028, 0x0002, 1);
  PutText(&ds, 0x0028, 0x0004, gdcm::VR::CS, "MONOCHROME2");
  PutUnsignedShort(&ds, 0x0028, 0x0010, static_cast<std::uint16_t>(nRows));
  PutUnsignedShort(&ds, 0x0028, 0x0011, static_cast<std::uint16_t>(nColumns));
  PutUnsignedShort(&ds, 0x0028, 0x0100, 16);
  PutUnsignedShort(&ds, 0x0028, 0x0101, 16);
  PutUnsignedShort(&ds, 0x0028, 0x0102, 15);
  PutUnsignedShort(&ds, 0x0028, 0x0103, static_cast<std::uint16_t>(in.Range(0, 1)));
  static const std::uint16_t kPointed[][2] = {
      {0x0020, 0x9056}, {0x0020, 0x9057}, {0x0020, 0x0032}, {0x0020, 0x9128}, {0x0018, 0x9087}};
  if (in.Bool()) {
    std::vector<gdcm::DataSet> vecDimensions(static_cast<std::size_t>(in.Range(0, 3)));
    for (gdcm::DataSet& item : vecDimensions) {
      const std::uint16_t* p = kPointed[in.Range(0, 4)];
      const char acBytes[4] = {static_cast<char>(p[0] & 0xFF), static_cast<char>(p[0] >> 8),
                               static_cast<char>(p[1] & 0xFF), static_cast<char>(p[1] >> 8)};
      gdcm::DataElement de(gdcm::Tag(0x0020, 0x9165));
      de.SetVR(gdcm::VR::AT);
      de.SetByteValue(acBytes, in.Bool() ? 4 : 2);
      item.Replace(de);
    }
    PutSequence(&ds, 0x0020, 0x9222, vecDimensions);
  }
  // A macro holds one item; where it sits (shared or per frame) is fuzzed,
  // except that every frame has a position and an orientation of two unit
  // vectors, without which GDCM's reader asserts.
  static const char* const kOrientations[] = {"1\\0\\0\\0\\1\\0", "1\\0\\0\\0\\0\\-1", "0\\1\\0\\0\\0\\-1",
                                              "0.6\\0.8\\0\\0\\0\\-1", "1\\0\\0\\1\\0\\0"};
  const bool bSharedOrientation = in.Bool();
  const auto Macros = [&](gdcm::DataSet* pGroup, bool bShared) {
    if (!bShared) {
      gdcm::DataSet item;
      PutText(&item, 0x0020, 0x0032, gdcm::VR::DS, AnyDecimals(in, 3));
      PutMacro(pGroup, 0x0020, 0x9113, item);
    }
    if (bShared == bSharedOrientation) {
      gdcm::DataSet item;
      PutText(&item, 0x0020, 0x0037, gdcm::VR::DS, kOrientations[in.Range(0, 4)]);
      PutMacro(pGroup, 0x0020, 0x9116, item);
    }
    if (in.Bool()) {
      gdcm::DataSet item;
      PutText(&item, 0x0028, 0x0030, gdcm::VR::DS, AnyDecimals(in, 2));
      PutMacro(pGroup, 0x0028, 0x9110, item);
    }
    if (in.Bool()) {
      gdcm::DataSet item;
      PutText(&item, 0x0028, 0x1052, gdcm::VR::DS, AnyDecimals(in, 1));
      PutText(&item, 0x0028, 0x1053, gdcm::VR::DS, AnyDecimals(in, 1));
      PutMacro(pGroup, 0x0028, 0x9145, item);
    }
    if (in.Bool()) {
      gdcm::DataSet item;
      PutText(&item, 0x0028, 0x1050, gdcm::VR::DS, AnyDecimals(in, 1));
      PutText(&item, 0x0028, 0x1051, gdcm::VR::DS, AnyDecimals(in, 1));
      PutMacro(pGroup, 0x0028, 0x9132, item);
    }
    if (in.Bool()) {
      gdcm::DataSet item;
      PutText(&item, 0x0020, 0x9056, gdcm::VR::SH,
              in.Bool() ? std::to_string(in.Range(0, 3)) : AnyText(in, 8));
      PutLongs(in, &item, 0x0020, 0x9057);
      if (in.Bool()) {
        PutLongs(in, &item, 0x0020, 0x9128);
      }
      if (in.Bool()) {
        PutLongs(in, &item, 0x0020, 0x9157);
      }
      PutMacro(pGroup, 0x0020, 0x9111, item);
    }
  };
  gdcm::DataSet shared;
  Macros(&shared, true);
  PutMacro(&ds, 0x5200, 0x9229, shared);
  // Mostly one item a frame; sometimes one too few or too many.
  const int nItems = in.Byte() % 8 == 0 ? nFrames + in.Range(-1, 1) : nFrames;
  std::vector<gdcm::DataSet> vecItems(static_cast<std::size_t>(nItems));
  for (gdcm::DataSet& item : vecItems) {
    Macros(&item, false);
  }
  PutSequence(&ds, 0x5200, 0x9230, vecItems);
  std::vector<char> vecPixels(static_cast<std::size_t>(nFrames * nColumns * nRows * 2));
  for (char& c : vecPixels) {
    c = static_cast<char>(in.Byte());
  }
  gdcm::DataElement pixels(gdcm::Tag(0x7FE0, 0x0010));
  pixels.SetVR(gdcm::VR::OW);
  pixels.SetByteValue(vecPixels.data(), static_cast<std::uint32_t>(vecPixels.size()));
  ds.Replace(pixels);

  char acPath[] = "/tmp/mpr-fuzz-frames-XXXXXX";
  const int fd = ::mkstemp(acPath);
  if (fd < 0) {
    return;
  }
  ::close(fd);
  const std::string strPath = acPath;
  const bool written = mpr::series::testing::WriteDataSet(ds, strPath);
  const long long volume = in.Range(0, 2);
  mpr::series::MultiFrameVolume headers;
  mpr::series::MultiFrameVolume decoded;
  std::string strHeaderError;
  std::string strFileError;
  const bool bHeaders =
      written && mpr::series::ReadMultiFrameHeaders(strPath, volume, &headers, &strHeaderError);
  const bool bDecoded = written && mpr::series::ReadMultiFrameFile(strPath, volume, &decoded, &strFileError);
  std::remove(acPath);
  if (!written) {
    return;
  }
  // Decoding adds checks of the pixels only, and places the frames alike.
  MPR_FUZZ_CHECK(bHeaders || !bDecoded);
  MPR_FUZZ_CHECK(bHeaders || !strHeaderError.empty());
  MPR_FUZZ_CHECK(bDecoded || !strFileError.empty());
  if (!bHeaders) {
    return;
  }
  MPR_FUZZ_CHECK(headers.volumes >= 1 && volume < headers.volumes);
  MPR_FUZZ_CHECK(!headers.slices.empty() && headers.slices.size() == headers.content.size());
  std::vector<SliceHeader> vecHeaders;
  int nPrevious = 0;
  for (const Slice& slice : headers.slices) {
    const SliceHeader& h = slice.header;
    MPR_FUZZ_CHECK(h.frame > nPrevious && h.frame <= nFrames && h.frames == 1 && slice.pixels.empty());
    MPR_FUZZ_CHECK(h.volumes == headers.volumes && h.columns == nColumns && h.rows == nRows);
    nPrevious = h.frame;
    vecHeaders.push_back(h);
  }
  if (bDecoded) {
    MPR_FUZZ_CHECK(decoded.slices.size() == headers.slices.size() && decoded.volumes == headers.volumes);
    for (std::size_t i = 0; i < decoded.slices.size(); ++i) {
      MPR_FUZZ_CHECK(SameHeader(decoded.slices[i].header, headers.slices[i].header));
      MPR_FUZZ_CHECK(decoded.slices[i].pixels.size() == static_cast<std::size_t>(nColumns * nRows));
    }
  }
  mpr::series::SeriesLayout layout;
  std::string errorText;
  const bool bEven = mpr::series::AssembleSeries(vecHeaders, &layout, &errorText);
  if (bEven) {
    CheckLayout(vecHeaders, layout);
  }
  CheckUnevenRule(vecHeaders, bEven, layout);
}
#endif

// The slice bytes a reading process hands back, and DICOM decimal strings:
// any bytes decode or are refused, and a decoded slice encodes back to them.
void CallDecoders(CFuzzInput& in) {
  const std::string strBytes = AnyText(in, 4096);
  Slice slice;
  if (mpr::series::DecodeSlice(strBytes.data(), strBytes.size(), &slice)) {
    std::string strAgain;
    mpr::series::EncodeSlice(slice, &strAgain);
    MPR_FUZZ_CHECK(strAgain == strBytes);
  }
  double adValues[8];
  const std::size_t nWanted = static_cast<std::size_t>(in.Range(0, 8));
  if (mpr::series::ParseDecimals(strBytes.data(), strBytes.size(), adValues, nWanted)) {
    for (std::size_t i = 0; i < nWanted; ++i) {
      MPR_FUZZ_CHECK(std::isfinite(adValues[i]));
    }
  }
  const std::string strTrimmed = mpr::series::TrimValue(strBytes.data(), strBytes.size());
  MPR_FUZZ_CHECK(strTrimmed.size() <= strBytes.size());
  MPR_FUZZ_CHECK(strTrimmed.empty() || (strTrimmed.front() != ' ' && strTrimmed.front() != '\0' &&
                                        strTrimmed.back() != ' ' && strTrimmed.back() != '\0'));
#if defined(MPR_FUZZ_GDCM)
  // After the bytes above, so that the corpora decode as before.
  CallMultiFrame(in);
#endif
}

}  // namespace

int SeriesHarness(const std::uint8_t* pData, std::size_t nSize) {
  CFuzzInput in(pData, nSize);
  CReportCounter reports;
  CWorkBudget budget(kRunBudget);
  switch (in.Byte() % 4) {
    case 0:
    case 1:
      CallAssembly(in, budget);
      break;
    case 2:
      CallOptions(in);
      break;
    default:
      CallDecoders(in);
      break;
  }
  MPR_FUZZ_CHECK(CReportCounter::Messages() == 0 && CReportCounter::ForeignAssertions() == 0 &&
                 CReportCounter::LibraryAssertions() == 0);
  return 0;
}

}  // namespace mpr_fuzz
