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

int Fail(int status, const std::string& reason) {
  std::fprintf(stderr, "mpr-reslice: %s\n", OneLine(reason).c_str());
  return status;
}

// --quiet: errors only.
bool quietProgress = false;

void Warn(const std::string& warning) {
  if (quietProgress) {
    return;
  }
  std::fprintf(stderr, "mpr-reslice: warning: %s\n", OneLine(warning).c_str());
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
bool FileIdentity(const std::string& strPath, dev_t* deviceOut, ino_t* inodeOut) {
  struct stat info;
  if (::stat(strPath.c_str(), &info) != 0) {
    return false;
  }
  *deviceOut = info.st_dev;
  *inodeOut = info.st_ino;
  return true;
}

// Two names for one file: by device and inode where it exists (hard and
// symbolic links, /proc paths), else by the path they resolve to.
bool SameFile(const std::string& a, const std::string& b) {
  dev_t deviceA, deviceB;
  ino_t inodeA, inodeB;
  if (FileIdentity(a, &deviceA, &inodeA) && FileIdentity(b, &deviceB, &inodeB)) {
    return deviceA == deviceB && inodeA == inodeB;
  }
  return Resolved(a) == Resolved(b);
}

// An output written over an input destroys what the run reads; checked by
// identity, so that no second name (a link, a path through "..") gets past.
bool CheckNotAnInput(const std::string& output, const std::vector<std::string>& inputs, std::string* error) {
  dev_t device;
  ino_t inode;
  if (IsStandardOutput(output) || !FileIdentity(output, &device, &inode)) {
    return true;
  }
  for (const std::string& input : inputs) {
    dev_t inputDevice;
    ino_t inputInode;
    if (FileIdentity(input, &inputDevice, &inputInode) && inputDevice == device && inputInode == inode) {
      *error = FormatText("\"%s\" is one of the input files (%s); it is not overwritten", output.c_str(),
                          std::filesystem::path(input).filename().string().c_str());
      return false;
    }
  }
  return true;
}

// Reads the input's series as the options say: lists the series (--list)
// or reads the one picked into *series. Returns -1 to go on with
// *series, else the exit status of a run that ends here (listed, or
// refused with its reason reported).
int ReadInputSeries(const Options& options, Series* series, ReadReport* report) {
  mpr::series::ReadOptions reading;
  reading.volume = options.volume;
  reading.hasVolume = options.hasVolume;
  reading.recursive = options.recursive;
  reading.listOnly = options.list;
  reading.allowGaps = options.bAllowGaps;
  if (options.hasMaxMemory) {
    reading.maxMemory = options.maxMemory;
  }
  reading.progress = !quietProgress;
  std::string errorText;
  const bool read =
      mpr::series::ReadSeries(options.folder, options.series, reading, series, report, &errorText);
  // A refusal is one line: what was passed over is said only when the
  // series is read.
  if (!read) {
    return Fail(kExitBadInput, errorText);
  }
  for (const std::string& warning : report->warnings) {
    Warn(warning);
  }
  if (options.list) {
    for (const std::string& lineText : report->listLines) {
      std::printf("%s\n", OneLine(lineText).c_str());
    }
    return 0;
  }
  if (!CheckNotAnInput(options.output, report->files, &errorText) ||
      (!options.overview.empty() && !CheckNotAnInput(options.overview, report->files, &errorText))) {
    return Fail(kExitBadInput, errorText);
  }
  return -1;
}

// What the run's line says about the input besides the slices taken: the
// series chosen, the files skipped.
std::string InputNotes(const ReadReport& report) {
  std::vector<std::string> notes;
  if (!report.note.empty()) {
    notes.push_back(report.note);
  }
  if (report.skipped > 0) {
    notes.push_back(FormatText("%d other files skipped", report.skipped));
  }
  if (report.unreadable > 0) {
    notes.push_back(FormatText("%zu unreadable files skipped", report.unreadable));
  }
  std::string skipped;
  for (const std::string& note : notes) {
    skipped += (skipped.empty() ? " (" : "; ") + note;
  }
  if (!skipped.empty()) {
    skipped += ")";
  }
  return skipped;
}

// The run's line: what was read, the mode, what was written, how long it took.
std::string RunLine(const std::string& input, const SeriesLayout& layout, std::size_t slices,
                    const Layers& layers, const Options& options, double seconds) {
  return FormatText("%s: %zu slices of %dx%d, %s mm apart, pixels %s x %s mm; %s; %s %s%s%s; %.2f s",
                    input.c_str(), slices, layout.width, layout.height,
                    FormatNumber(layout.sliceSpacing).c_str(), FormatNumber(layout.columnSpacing).c_str(),
                    FormatNumber(layout.rowSpacing).c_str(), layers.modeName.c_str(), options.output.c_str(),
                    layers.what.c_str(), options.overview.empty() ? "" : ", overview ",
                    options.overview.c_str(), seconds);
}

// The series read to the outputs written: the mode's layers computed (the
// legacy modes let go of the slices' pixels as they go), every output
// written as one batch, the run's line. Returns the exit status.
int SectionAndWrite(Series* series, Options options, OutputFormat format, const std::string& input,
                    std::chrono::steady_clock::time_point tStart) {
  std::string errorText;
  // Unevenly spaced slices are sampled at their positions: reformat is the
  // mode for them unless another was asked for.
  double normal[3];
  bool hasFrame = false;
  if (!options.modeGiven && options.mode != SectionMode::Reformat &&
      !mpr::series::IsEvenlySpaced(mpr::series::SlicePositions(*series, normal, &hasFrame))) {
    options.mode = SectionMode::Reformat;
  }
  if (!CheckSpacingForMode(series->layout, options.mode, &errorText)) {
    return Fail(kExitBadInput, errorText);
  }
  for (const std::string& warning : series->layout.warnings) {
    Warn(warning);
  }
  const SeriesLayout layout = series->layout;
  const std::size_t slices = series->slices.size();
  const Window window =
      options.hasWindow ? Window{options.windowCenter, options.windowWidth} : DefaultWindow(*series);

  Layers layers;
  const bool computed = options.mode == SectionMode::Reformat
                            ? ComputeReformat(*series, options, format, window, &layers, &errorText)
                            : ComputeSectionLayers(series, options, format, window, &layers, &errorText);
  if (!computed) {
    return Fail(kExitBadInput, errorText);
  }
  const mpr::series::DicomSource source = format == OutputFormat::Dicom
                                              ? DicomSourceOf(*series, options, &layers.warnings)
                                              : mpr::series::DicomSource();
  const bool written = WriteLayers(layers, format, options, source, &layers.warnings, &errorText);
  for (const std::string& warning : layers.warnings) {
    Warn(warning);
  }
  if (!written) {
    return Fail(kExitBadInput, errorText);
  }
  if (!quietProgress) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    // The run's line goes where the picture does not.
    const bool toStandardOutput =
        IsStandardOutput(options.output) || (!options.overview.empty() && IsStandardOutput(options.overview));
    std::fprintf(toStandardOutput ? stderr : stdout, "%s\n",
                 OneLine(RunLine(input, layout, slices, layers, options, seconds)).c_str());
  }
  return 0;
}

int Run(const std::vector<std::string>& args) {
  const auto tStart = std::chrono::steady_clock::now();
  Options options;
  std::string errorText;
  if (!ParseOptions(args, &options, &errorText)) {
    return Fail(kExitBadInput, errorText);
  }
  if (options.help) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  quietProgress = options.quiet;
  if (options.version) {
    // The tool's own version is the project's, known when it is built; the
    // library's is what the loaded library says, which may differ.
    std::printf("mpr-reslice %s, libmpr %s, %s\n", MPR_RESLICE_VERSION, GetSoftwareVersionString(),
                mpr::series::ReaderVersions().c_str());
    return 0;
  }
  if (!options.overview.empty() &&
      (SameFile(options.output, options.overview) ||
       (IsStandardOutput(options.output) && IsStandardOutput(options.overview)))) {
    return Fail(kExitBadInput, FormatText("the section and the overview would both be written to \"%s\"",
                                          options.output.c_str()));
  }

  OutputFormat format = OutputFormat::Png;
  if (!ResolveRunFormat(options, &format, &errorText)) {
    return Fail(kExitBadInput, errorText);
  }

  Series series;
  ReadReport report;
  const int status = ReadInputSeries(options, &series, &report);
  if (status >= 0) {
    return status;
  }
  return SectionAndWrite(&series, options, format, series.input + InputNotes(report), tStart);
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
