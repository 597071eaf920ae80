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

#include <mpr/series/OutputFile.h>
#include <mpr/series/ReadSeries.h>
#include <mpr/series/SeriesStack.h>
#include <mpr/series/Text.h>
#include <mpr/series/Windowing.h>

#include "InputSeries.h"
#include "MPRAPI.h"
#include "Messages.h"
#include "Options.h"
#include "OutputWriting.h"
#include "Reformatting.h"
#include "Section.h"
#include "SectionLayers.h"

namespace mprtool {
namespace {

using mpr::series::DefaultWindow;
using mpr::series::FormatNumber;
using mpr::series::FormatText;
using mpr::series::IsStandardOutput;
using mpr::series::ReadReport;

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

// The run's line: what was read, the mode, what was written, how long it took.
std::string RunLine(const std::string& strInput, const SeriesLayout& layout, std::size_t nSlices,
                    const tagLayers& layers, const tagOptions& options, double dSeconds) {
  return FormatText("%s: %zu slices of %dx%d, %s mm apart, pixels %s x %s mm; %s; %s %s%s%s; %.2f s",
                    strInput.c_str(), nSlices, layout.width, layout.height,
                    FormatNumber(layout.slice_spacing).c_str(), FormatNumber(layout.column_spacing).c_str(),
                    FormatNumber(layout.row_spacing).c_str(), layers.strMode.c_str(),
                    options.strOutput.c_str(), layers.strWhat.c_str(),
                    options.strOverview.empty() ? "" : ", overview ", options.strOverview.c_str(), dSeconds);
}

// The series read to the outputs written: the mode's layers computed (the
// legacy modes let go of the slices' pixels as they go), every output
// written as one batch, the run's line. Returns the exit status.
int SectionAndWrite(Series* pSeries, tagOptions options, EOutputFormat nFormat, const std::string& strInput,
                    std::chrono::steady_clock::time_point tStart) {
  std::string strError;
  // Unevenly spaced slices are sampled at their positions: reformat is the
  // mode for them unless another was asked for.
  double adNormal[3];
  bool bHasFrame = false;
  if (!options.bModeGiven && options.nMode != MODE_REFORMAT &&
      !mpr::series::IsEvenlySpaced(mpr::series::SlicePositions(*pSeries, adNormal, &bHasFrame))) {
    options.nMode = MODE_REFORMAT;
  }
  if (!CheckSpacingForMode(pSeries->layout, options.nMode, &strError)) {
    return Fail(kExitBadInput, strError);
  }
  for (const std::string& strWarning : pSeries->layout.warnings) {
    Warn(strWarning);
  }
  const SeriesLayout layout = pSeries->layout;
  const std::size_t nSlices = pSeries->slices.size();
  const Window window =
      options.bHasWindow ? Window{options.dWindowCenter, options.dWindowWidth} : DefaultWindow(*pSeries);

  tagLayers layers;
  const bool bComputed = options.nMode == MODE_REFORMAT
                             ? ComputeReformat(*pSeries, options, nFormat, window, &layers, &strError)
                             : ComputeSectionLayers(pSeries, options, nFormat, window, &layers, &strError);
  if (!bComputed) {
    return Fail(kExitBadInput, strError);
  }
  const mpr::series::DicomSource source = nFormat == FORMAT_DICOM
                                              ? DicomSourceOf(*pSeries, options, &layers.vecWarnings)
                                              : mpr::series::DicomSource();
  const bool bWritten = WriteLayers(layers, nFormat, options, source, &layers.vecWarnings, &strError);
  for (const std::string& strWarning : layers.vecWarnings) {
    Warn(strWarning);
  }
  if (!bWritten) {
    return Fail(kExitBadInput, strError);
  }
  if (!g_bQuiet) {
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    // The run's line goes where the picture does not.
    const bool bToStandardOutput = IsStandardOutput(options.strOutput) ||
                                   (!options.strOverview.empty() && IsStandardOutput(options.strOverview));
    std::fprintf(bToStandardOutput ? stderr : stdout, "%s\n",
                 OneLine(RunLine(strInput, layout, nSlices, layers, options, dSeconds)).c_str());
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
  return SectionAndWrite(&series, options, nFormat, series.input + InputNotes(report), tStart);
}

}  // namespace
}  // namespace mprtool

int main(int argc, char** argv) {
  mpr::series::InstallSignalCleanup();
  try {
    return mprtool::Run(argc > 0 ? std::vector<std::string>(argv + 1, argv + argc)
                                 : std::vector<std::string>());
  } catch (const std::bad_alloc&) {
    return mprtool::Fail(mprtool::kExitFailure, "out of memory");
  } catch (const std::exception& e) {
    return mprtool::Fail(mprtool::kExitFailure, std::string("internal error: ") + e.what());
  }
}
