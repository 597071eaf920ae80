// mpr-reslice: a DICOM series (or the built-in phantom) and a line on its
// slices in, the section image through that line out, as a viewer would
// make it with libmpr.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <mpr/series/ReadSeries.h>
#include <mpr/series/SeriesStack.h>
#include <mpr/series/Text.h>
#include <mpr/series/Windowing.h>

#include "GreyStack.h"
#include "InputSeries.h"
#include "MPRAPI.h"
#include "Messages.h"
#include "Options.h"
#include "OutputWriting.h"
#include "Overview.h"
#include "PendingFile.h"
#include "PngWriting.h"
#include "Reformatting.h"
#include "Section.h"

namespace mprtool {
namespace {

using mpr::series::DefaultWindow;
using mpr::series::FormatNumber;
using mpr::series::FormatText;
using mpr::series::ReadReport;
using mpr::series::WindowSlice;

constexpr int kExitFailure = 1;
constexpr int kExitBadInput = 2;

int Fail(int nStatus, const std::string& strReason) {
  std::fprintf(stderr, "mpr-reslice: %s\n", OneLine(strReason).c_str());
  return nStatus;
}

// --quiet: errors only.
bool g_bQuiet = false;

void Warn(const std::string& strWarning) {
  if (g_bQuiet) {
    return;
  }
  std::fprintf(stderr, "mpr-reslice: warning: %s\n", OneLine(strWarning).c_str());
}

// The path as the file system will resolve it: absolute, links followed as
// far as they exist, "." and ".." taken out.
std::filesystem::path Resolved(const std::string& strPath) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(strPath, ec);
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  return (ec ? path : resolved).lexically_normal();
}

// Device and inode of what strPath names, links followed; false when it
// does not exist (yet).
bool FileIdentity(const std::string& strPath, dev_t* pDevice, ino_t* pInode) {
  struct stat info;
  if (::stat(strPath.c_str(), &info) != 0) {
    return false;
  }
  *pDevice = info.st_dev;
  *pInode = info.st_ino;
  return true;
}

// Two names for one file: by device and inode where it exists (hard and
// symbolic links, /proc paths), else by the path they resolve to.
bool SameFile(const std::string& strA, const std::string& strB) {
  dev_t nDeviceA, nDeviceB;
  ino_t nInodeA, nInodeB;
  if (FileIdentity(strA, &nDeviceA, &nInodeA) && FileIdentity(strB, &nDeviceB, &nInodeB)) {
    return nDeviceA == nDeviceB && nInodeA == nInodeB;
  }
  return Resolved(strA) == Resolved(strB);
}

// An output written over an input destroys what the run reads; checked by
// identity, so that no second name (a link, a path through "..") gets past.
bool CheckNotAnInput(const std::string& strOutput, const std::vector<std::string>& vecInputs,
                     std::string* pError) {
  dev_t nDevice;
  ino_t nInode;
  if (IsStandardOutput(strOutput) || !FileIdentity(strOutput, &nDevice, &nInode)) {
    return true;
  }
  for (const std::string& strInput : vecInputs) {
    dev_t nInputDevice;
    ino_t nInputInode;
    if (FileIdentity(strInput, &nInputDevice, &nInputInode) && nInputDevice == nDevice &&
        nInputInode == nInode) {
      *pError = FormatText("\"%s\" is one of the input files (%s); it is not overwritten", strOutput.c_str(),
                           std::filesystem::path(strInput).filename().string().c_str());
      return false;
    }
  }
  return true;
}

// Whether the section's rows, which libmpr makes from the first slice down,
// are to be turned round so that the top row shows the last slice.
bool TopRowIsLastSlice(const Series& series, ERowOrder nRows) {
  if (nRows != ROWS_HEAD_UP) {
    return nRows == ROWS_LAST;
  }
  // The stack runs along the normal (the rule is the reformat mode's).
  const double* r = series.slices.front().header.orientation;
  const double adNormal[3] = {r[1] * r[5] - r[2] * r[4], r[2] * r[3] - r[0] * r[5],
                              r[0] * r[4] - r[1] * r[3]};
  return mpr::series::HeadUpIsLastSlice(adNormal);
}

template <class T>
void FlipRowsOf(std::vector<T>* pPixels, std::size_t nWidth, std::size_t nHeight) {
  T* pData = pPixels->data();
  for (std::size_t y = 0; y < nHeight / 2; ++y) {
    T* pTop = pData + y * nWidth;
    std::swap_ranges(pTop, pTop + nWidth, pData + (nHeight - 1 - y) * nWidth);
  }
}

void FlipRows(tagSection* pSection) {
  const auto nWidth = static_cast<std::size_t>(pSection->nWidth);
  const auto nHeight = static_cast<std::size_t>(pSection->nHeight);
  FlipRowsOf(&pSection->vecGrey, nWidth, nHeight);
  if (!pSection->vecRaw.empty()) {
    FlipRowsOf(&pSection->vecRaw, nWidth, nHeight);
  }
}

// Reads the input's series as the options say: lists the series (--list)
// or reads the one picked into *pSeries. Returns -1 to go on with
// *pSeries, else the exit status of a run that ends here (listed, or
// refused with its reason reported).
int ReadInputSeries(const tagOptions& options, Series* pSeries, ReadReport* pReport) {
  mpr::series::ReadOptions reading;
  reading.volume = options.nVolume;
  reading.hasVolume = options.bHasVolume;
  reading.recursive = options.bRecursive;
  reading.listOnly = options.bList;
  reading.allowGaps = options.bAllowGaps;
  if (options.bHasMaxMemory) {
    reading.maxMemory = options.dMaxMemory;
  }
  reading.progress = !g_bQuiet;
  std::string strError;
  const bool bRead =
      mpr::series::ReadSeries(options.strFolder, options.strSeries, reading, pSeries, pReport, &strError);
  // A refusal is one line: what was passed over is said only when the
  // series is read.
  if (!bRead) {
    return Fail(kExitBadInput, strError);
  }
  for (const std::string& strWarning : pReport->warnings) {
    Warn(strWarning);
  }
  if (options.bList) {
    for (const std::string& strLine : pReport->listLines) {
      std::printf("%s\n", OneLine(strLine).c_str());
    }
    return 0;
  }
  if (!CheckNotAnInput(options.strOutput, pReport->files, &strError) ||
      (!options.strOverview.empty() && !CheckNotAnInput(options.strOverview, pReport->files, &strError))) {
    return Fail(kExitBadInput, strError);
  }
  return -1;
}

// What the run's line says about the input besides the slices taken: the
// series chosen, the files skipped.
std::string InputNotes(const ReadReport& report) {
  std::vector<std::string> vecNotes;
  if (!report.note.empty()) {
    vecNotes.push_back(report.note);
  }
  if (report.skipped > 0) {
    vecNotes.push_back(FormatText("%d other files skipped", report.skipped));
  }
  if (report.unreadable > 0) {
    vecNotes.push_back(FormatText("%zu unreadable files skipped", report.unreadable));
  }
  std::string strSkipped;
  for (const std::string& strNote : vecNotes) {
    strSkipped += (strSkipped.empty() ? " (" : "; ") + strNote;
  }
  if (!strSkipped.empty()) {
    strSkipped += ")";
  }
  return strSkipped;
}

// The reformat mode from the series read to the run's line.
int ReformatSeries(const Series& series, const tagOptions& options, EOutputFormat nFormat,
                   const std::string& strNotes, std::chrono::steady_clock::time_point tStart) {
  const Window window =
      options.bHasWindow ? Window{options.dWindowCenter, options.dWindowWidth} : DefaultWindow(series);
  tagReformatOutcome outcome;
  std::string strError;
  if (!RunReformat(series, options, nFormat, window, &outcome, &strError)) {
    return Fail(kExitBadInput, strError);
  }
  for (const std::string& strWarning : outcome.vecWarnings) {
    Warn(strWarning);
  }
  const SeriesLayout& layout = series.layout;
  const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
  const bool bToStandardOutput = IsStandardOutput(options.strOutput) ||
                                 (!options.strOverview.empty() && IsStandardOutput(options.strOverview));
  const std::string strLine = FormatText(
      "%s%s: %zu slices of %dx%d, %s mm apart, pixels %s x %s mm; mode reformat (%s); %s %s%s%s; %.2f s",
      series.input.c_str(), strNotes.c_str(), series.slices.size(), layout.width, layout.height,
      FormatNumber(layout.slice_spacing).c_str(), FormatNumber(layout.column_spacing).c_str(),
      FormatNumber(layout.row_spacing).c_str(),
      options.reformat.nSampling == SAMPLING_NEAREST ? "nearest" : "linear", options.strOutput.c_str(),
      outcome.strWhat.c_str(), options.strOverview.empty() ? "" : ", overview ", options.strOverview.c_str(),
      dSeconds);
  if (!g_bQuiet) {
    std::fprintf(bToStandardOutput ? stderr : stdout, "%s\n", OneLine(strLine).c_str());
  }
  return 0;
}

int Run(const std::vector<std::string>& vecArgs) {
  const auto tStart = std::chrono::steady_clock::now();
  tagOptions options;
  std::string strError;
  if (!ParseOptions(vecArgs, &options, &strError)) {
    return Fail(kExitBadInput, strError);
  }
  if (options.bHelp) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  g_bQuiet = options.bQuiet;
  if (options.bVersion) {
    // The tool's own version is the project's, known when it is built; the
    // library's is what the loaded library says, which may differ.
    std::printf("mpr-reslice %s, libmpr %s, %s\n", MPR_RESLICE_VERSION, GetSoftwareVersionString(),
                mpr::series::ReaderVersions().c_str());
    return 0;
  }
  const bool bToStandardOutput = IsStandardOutput(options.strOutput) ||
                                 (!options.strOverview.empty() && IsStandardOutput(options.strOverview));
  if (!options.strOverview.empty() &&
      (SameFile(options.strOutput, options.strOverview) ||
       (IsStandardOutput(options.strOutput) && IsStandardOutput(options.strOverview)))) {
    return Fail(kExitBadInput, FormatText("the section and the overview would both be written to \"%s\"",
                                          options.strOutput.c_str()));
  }

  EOutputFormat nFormat = FORMAT_PNG;
  if (!ResolveRunFormat(options, &nFormat, &strError)) {
    return Fail(kExitBadInput, strError);
  }

  Series series;
  ReadReport report;
  const int nStatus = ReadInputSeries(options, &series, &report);
  if (nStatus >= 0) {
    return nStatus;
  }
  const SeriesLayout& layout = series.layout;
  // Unevenly spaced slices are sampled at their positions: reformat is the
  // mode for them unless another was asked for.
  double adNormal[3];
  bool bHasFrame = false;
  if (!options.bModeGiven && options.nMode != MODE_REFORMAT &&
      !mpr::series::IsEvenlySpaced(mpr::series::SlicePositions(series, adNormal, &bHasFrame))) {
    options.nMode = MODE_REFORMAT;
  }
  if (!CheckSpacingForMode(layout, options.nMode, &strError)) {
    return Fail(kExitBadInput, strError);
  }
  for (const std::string& strWarning : layout.warnings) {
    Warn(strWarning);
  }
  if (options.nMode == MODE_REFORMAT) {
    return ReformatSeries(series, options, nFormat, InputNotes(report), tStart);
  }

  tagSectionRequest request;
  if (options.bHasLine) {
    request.nX0 = options.anLine[0];
    request.nY0 = options.anLine[1];
    request.nX1 = options.anLine[2];
    request.nY1 = options.anLine[3];
  } else {
    request.nX1 = layout.width - 1;
    request.nY1 = layout.height - 1;
  }
  if (!CheckLine(layout, request.nX0, request.nY0, request.nX1, request.nY1, &strError)) {
    return Fail(kExitBadInput, strError);
  }
  request.nMode = options.nMode;
  request.window =
      options.bHasWindow ? Window{options.dWindowCenter, options.dWindowWidth} : DefaultWindow(series);
  request.bHasPitch = options.bHasPitch;
  request.dPitch = options.dPitch;
  request.nMaxColumns = kPngMaxColumns;
  request.nMaxRows = kPngMaxRows;
  request.pszFormat = "PNG";

  std::vector<std::vector<std::uint8_t>> vecGreyStack;
  if (options.nMode != MODE_TRILINEAR) {
    // The 8-bit modes use nothing of the 16-bit slices once they are windowed.
    vecGreyStack = WindowStackReleasing(&series, request.window,
                                        options.nMode == MODE_LINEAR || options.nMode == MODE_BEZIER);
  }
  // Trilinear mode frees the 16-bit slices as it copies them, so the
  // overview's middle slice is windowed first.
  const std::size_t nMiddle = series.slices.size() / 2;
  std::vector<std::uint8_t> vecMiddle;
  if (!options.strOverview.empty() && vecGreyStack.empty()) {
    vecMiddle.resize(series.slices[nMiddle].pixels.size());
    WindowSlice(series.slices[nMiddle], layout.is_signed, request.window, layout.inverted, vecMiddle.data());
  }
  tagSection section;
  if (!ComputeSectionReleasing(&series, options.nMode != MODE_TRILINEAR ? &vecGreyStack : nullptr, request,
                               &section, &strError)) {
    return Fail(kExitBadInput, strError);
  }
  if (!section.strWarning.empty()) {
    Warn(section.strWarning);
  }
  if (TopRowIsLastSlice(series, options.nRows)) {
    FlipRows(&section);
  }

  std::vector<std::string> vecNames = {options.strOutput};
  std::vector<tagPngPicture> vecPictures(1);
  tagPngPicture& picture = vecPictures[0];
  picture.nWidth = section.nWidth;
  picture.nHeight = section.nHeight;
  picture.dPixelWidthMm = section.dColumnMm;
  picture.dPixelHeightMm = section.dRowMm;
  if (options.bRaw16) {
    picture.nBitDepth = 16;
    // PNG samples are unsigned: signed values are shifted by 32768 so that
    // viewers show them in order.
    if (layout.is_signed) {
      for (std::uint16_t& nValue : section.vecRaw) {
        nValue = static_cast<std::uint16_t>(nValue ^ 0x8000u);
      }
    }
    picture.pSamples = section.vecRaw.data();
    picture.strComment =
        FormatText("%s; rescaled value = stored * %s + %s",
                   layout.is_signed ? "signed stored values shifted by 32768: stored = PNG value - 32768"
                                    : "stored values",
                   FormatNumber(layout.slope).c_str(), FormatNumber(layout.intercept).c_str());
  } else {
    picture.pSamples = section.vecGrey.data();
  }

  std::vector<std::uint8_t> vecOverview;
  if (!options.strOverview.empty()) {
    const std::uint8_t* pMiddle = vecGreyStack.empty() ? vecMiddle.data() : vecGreyStack[nMiddle].data();
    vecOverview = DrawOverview(pMiddle, layout.width, layout.height, request.nX0, request.nY0, request.nX1,
                               request.nY1);
    tagPngPicture overview;
    overview.nWidth = layout.width;
    overview.nHeight = layout.height;
    overview.nChannels = 3;
    overview.pSamples = vecOverview.data();
    overview.dPixelWidthMm = layout.column_spacing;
    overview.dPixelHeightMm = layout.row_spacing;
    vecNames.push_back(options.strOverview);
    vecPictures.push_back(overview);
  }
  if (!WritePngOutputs(vecNames, vecPictures, &strError)) {
    return Fail(kExitBadInput, strError);
  }

  const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
  const std::string strSkipped = InputNotes(report);
  std::string strOverview =
      options.strOverview.empty() ? "" : FormatText(", overview %s", options.strOverview.c_str());
  // The run's line goes where the picture does not.
  const std::string strLine = FormatText(
      "%s%s: %zu slices of %dx%d, %s mm apart, pixels %s x %s mm; line %d,%d-%d,%d; mode %s%s; "
      "%s %dx%d%s; %.2f s",
      series.input.c_str(), strSkipped.c_str(), series.slices.size(), layout.width, layout.height,
      FormatNumber(layout.slice_spacing).c_str(), FormatNumber(layout.column_spacing).c_str(),
      FormatNumber(layout.row_spacing).c_str(), request.nX0, request.nY0, request.nX1, request.nY1,
      ModeName(options.nMode), options.bRaw16 ? " (raw 16-bit)" : "", options.strOutput.c_str(),
      section.nWidth, section.nHeight, strOverview.c_str(), dSeconds);
  if (!g_bQuiet) {
    std::fprintf(bToStandardOutput ? stderr : stdout, "%s\n", OneLine(strLine).c_str());
  }
  return 0;
}

}  // namespace
}  // namespace mprtool

int main(int argc, char** argv) {
  mprtool::InstallSignalCleanup();
  try {
    return mprtool::Run(argc > 0 ? std::vector<std::string>(argv + 1, argv + argc)
                                 : std::vector<std::string>());
  } catch (const std::bad_alloc&) {
    return mprtool::Fail(mprtool::kExitFailure, "out of memory");
  } catch (const std::exception& e) {
    return mprtool::Fail(mprtool::kExitFailure, std::string("internal error: ") + e.what());
  }
}
