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

#include <mpr/series/Assembly.h>
#include <mpr/series/Folder.h>
#include <mpr/series/OutputFile.h>
#include <mpr/series/Phantom.h>
#include <mpr/series/SeriesStack.h>
#include <mpr/series/Text.h>
#include <mpr/series/Windowing.h>

#include "DicomReading.h"
#include "FolderSeries.h"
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

using mpr::series::AssembleSlices;
using mpr::series::DefaultWindow;
using mpr::series::FormatNumber;
using mpr::series::FormatText;
using mpr::series::IsStandardOutput;
using mpr::series::MakeHeadPhantom;
using mpr::series::SliceHeader;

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

// One warning per file GDCM cannot read, up to a few, then how many more.
void WarnUnreadable(const FolderReport& report) {
  constexpr std::size_t kNamed = 5;
  for (std::size_t i = 0; i < report.unreadable.size() && i < kNamed; ++i) {
    Warn("skipped: " + report.unreadable[i]);
  }
  if (report.unreadable.size() > kNamed) {
    Warn(FormatText("skipped %zu more files GDCM cannot read", report.unreadable.size() - kNamed));
  }
}

// Half the machine's physical memory, the default bound of a decoded series.
double DefaultMaxMemory() {
  const long nPages = ::sysconf(_SC_PHYS_PAGES);
  const long nPageSize = ::sysconf(_SC_PAGESIZE);
  if (nPages <= 0 || nPageSize <= 0) {
    return 4.0 * 1024 * 1024 * 1024;
  }
  return static_cast<double>(nPages) * static_cast<double>(nPageSize) / 2.0;
}

// Why a file given as the input gave no image: GDCM could not read it, or it
// is no DICOM image (nor a NIfTI file by its name).
std::string NotAnImageReason(const std::string& strFile, const FolderReport& report,
                             const std::string& strError) {
  if (!report.unreadable.empty()) {
    return report.unreadable.front();
  }
  if (report.skipped > 0) {
    return FormatText("%s is neither a DICOM image nor a NIfTI file (.nii, .nii.gz)", strFile.c_str());
  }
  return strError;
}

// A NIfTI file as the input: one volume of it, as one series.
int ReadNiftiSeries(const tagOptions& options, double dMaxMemory, Series* pSeries) {
  std::string strError;
  if (options.bList || !options.strSeries.empty()) {
    return Fail(kExitBadInput, "--list and --series choose among DICOM series; a NIfTI file is one series");
  }
  std::vector<Slice> vecSlices;
  std::vector<std::string> vecWarnings;
  tagReading reading;
  reading.nVolume = options.nVolume;
  if (!CheckNotAnInput(options.strOutput, {options.strFolder}, &strError) ||
      (!options.strOverview.empty() &&
       !CheckNotAnInput(options.strOverview, {options.strFolder}, &strError)) ||
      !ReadNiftiIsolated(options.strFolder, reading, dMaxMemory, &vecSlices, &vecWarnings, &strError)) {
    return Fail(kExitBadInput, strError);
  }
  for (const std::string& strWarning : vecWarnings) {
    Warn(strWarning);
  }
  if (!AssembleSlices(std::move(vecSlices), options.strFolder, pSeries, &strError,
                      mpr::series::SpacingRule::kUneven)) {
    return Fail(kExitBadInput, strError);
  }
  return -1;
}

// A multi-frame file of several volumes read without --volume: volume 0
// is taken, and the user should know there are others.
void WarnOtherVolumes(const std::vector<Slice>& vecSlices, bool bHasVolume) {
  for (const Slice& slice : vecSlices) {
    if (!bHasVolume && slice.header.frame > 0 && slice.header.volumes > 1) {
      const std::string& strSource = slice.header.source;
      Warn(FormatText("%s holds %d volumes; volume 0 is read (--volume K for another)",
                      strSource.substr(0, strSource.rfind(" frame ")).c_str(), slice.header.volumes));
      return;
    }
  }
}

// Reads the folder's series as the options say: lists the series (--list)
// or picks one, decodes its slices and assembles them into *pSeries.
// Returns -1 to go on with *pSeries, else the exit status of a run that
// ends here (listed, or refused with its reason reported).
int ReadFolderSeries(const tagOptions& options, double dMaxMemory, Series* pSeries, FolderReport* pReport,
                     std::string* pNote) {
  std::string strError;
  std::vector<std::string> vecFiles;
  // A file given in place of a folder is read as a folder holding it alone.
  std::error_code ec;
  const bool bFile = std::filesystem::is_regular_file(options.strFolder, ec);
  if (bFile && options.bRecursive) {
    return Fail(kExitBadInput,
                FormatText("--recursive needs a folder; \"%s\" is a file", options.strFolder.c_str()));
  }
  if (!bFile && IsNiftiName(options.strFolder) && !std::filesystem::exists(options.strFolder, ec)) {
    return Fail(kExitBadInput, FormatText("the file %s does not exist", options.strFolder.c_str()));
  }
  if (bFile && IsNiftiName(options.strFolder)) {
    return ReadNiftiSeries(options, dMaxMemory, pSeries);
  }
  const std::string strFolder =
      bFile ? std::filesystem::path(options.strFolder).parent_path().string() : options.strFolder;
  if (bFile) {
    vecFiles.push_back(options.strFolder);
  }
  tagReading reading;
  reading.nVolume = options.nVolume;
  if (!(bFile || mpr::series::ListFolder(options.strFolder, &vecFiles, &strError, options.bRecursive)) ||
      !CheckNotAnInput(options.strOutput, vecFiles, &strError) ||
      (!options.strOverview.empty() && !CheckNotAnInput(options.strOverview, vecFiles, &strError))) {
    return Fail(kExitBadInput, strError);
  }
  std::vector<SliceHeader> vecHeaders;
  std::vector<std::size_t> vecFileOf;
  reading.pszProgress = g_bQuiet ? nullptr : "reading headers";
  if (!ReadHeadersIsolated(strFolder, vecFiles, reading, &vecHeaders, &vecFileOf, pReport, &strError)) {
    return Fail(kExitBadInput, bFile ? NotAnImageReason(options.strFolder, *pReport, strError) : strError);
  }
  if (options.bList) {
    WarnUnreadable(*pReport);
    for (const std::string& strLine : ListSeries(vecHeaders)) {
      std::printf("%s\n", OneLine(strLine).c_str());
    }
    return 0;
  }
  std::vector<std::size_t> vecChosen;
  std::vector<std::string> vecWarnings;
  if (!ChooseSeries(vecHeaders, options.strSeries, &vecChosen, pNote, &vecWarnings, &strError)) {
    return Fail(kExitBadInput, strError);
  }
  std::vector<Slice> vecSlices;
  reading.pszProgress = g_bQuiet ? nullptr : "decoding";
  if (!DecodeChosenSlices(strFolder, vecFiles, vecHeaders, vecFileOf, vecChosen, dMaxMemory, reading,
                          &vecSlices, pReport, &strError)) {
    return Fail(kExitBadInput, strError);
  }
  WarnUnreadable(*pReport);
  for (const std::string& strWarning : vecWarnings) {
    Warn(strWarning);
  }
  WarnOtherVolumes(vecSlices, options.bHasVolume);
  if (!AssembleSlices(std::move(vecSlices), options.strFolder, pSeries, &strError,
                      mpr::series::SpacingRule::kUneven)) {
    return Fail(kExitBadInput, strError);
  }
  return -1;
}

// What the run's line says about the input besides the slices taken: the
// series chosen, the files skipped.
std::string InputNotes(const std::string& strSeriesNote, const FolderReport& report) {
  std::vector<std::string> vecNotes;
  if (!strSeriesNote.empty()) {
    vecNotes.push_back(strSeriesNote);
  }
  if (report.skipped > 0) {
    vecNotes.push_back(FormatText("%d other files skipped", report.skipped));
  }
  if (!report.unreadable.empty()) {
    vecNotes.push_back(FormatText("%zu unreadable files skipped", report.unreadable.size()));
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
  if (!CheckSpacingForMode(pSeries->layout, options.nMode, &strError)) {
    return Fail(kExitBadInput, strError);
  }
  for (const std::string& strWarning : pSeries->layout.warnings) {
    Warn(strWarning);
  }
  // Unevenly spaced slices are sampled at their positions.
  double adNormal[3];
  bool bHasFrame = false;
  if (!options.bModeGiven && options.nMode != MODE_REFORMAT &&
      !mpr::series::IsEvenlySpaced(mpr::series::SlicePositions(*pSeries, adNormal, &bHasFrame))) {
    options.nMode = MODE_REFORMAT;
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
                ReaderVersions().c_str());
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
  FolderReport report;
  std::string strSeriesNote;
  const double dMaxMemory = options.bHasMaxMemory ? options.dMaxMemory : DefaultMaxMemory();
  if (options.strFolder.empty()) {
    const mpr::series::PhantomShape shape;
    const double dPhantomBytes = 2.0 * shape.size * shape.size * shape.slices;
    if (dPhantomBytes > dMaxMemory) {
      return Fail(kExitBadInput,
                  FormatText("the phantom would take %s, more than the %s allowed (--max-memory)",
                             FormatBytes(dPhantomBytes).c_str(), FormatBytes(dMaxMemory).c_str()));
    }
    if (!AssembleSlices(MakeHeadPhantom(shape), "built-in phantom", &series, &strError)) {
      return Fail(kExitFailure, "the built-in phantom is broken: " + strError);
    }
  } else {
    const int nStatus = ReadFolderSeries(options, dMaxMemory, &series, &report, &strSeriesNote);
    if (nStatus >= 0) {
      return nStatus;
    }
  }
  return SectionAndWrite(&series, options, nFormat, series.input + InputNotes(strSeriesNote, report), tStart);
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
