// Reading one series from what a user names: a folder of DICOM files (or a
// tree of them), one DICOM file (an enhanced multi-frame image, say), a
// DICOMDIR, a NIfTI file, or a DICOMweb URL (see DicomWeb.h). The one entry mpr-reslice, mpr-view and the
// Python module read through, so that all of them take the same slices and say the same things about them
// (mpr::series_folder).
#pragma once

#include <string>
#include <vector>

#include <mpr/series/Assembly.h>
#include <mpr/series/Series.h>

namespace mpr::series {

// How a program's users give each choice, for the messages: the tool's
// options by default.
struct ReadWords {
  std::string list = "--list";
  std::string pick = "--series";
  std::string volume = "--volume K";  // empty: the caller offers no other volume
  std::string maxMemory = "--max-memory";
  std::string recursive = "--recursive";
  std::string allowGaps = "--allow-gaps";
};

// Half the machine's physical memory (4 GiB where it cannot be told): the
// default bound of a decoded series.
double DefaultMaxMemory();

struct ReadOptions {
  long long volume = 0;    // the volume of a multi-frame or NIfTI file that holds several
  bool hasVolume = false;  // the user named it: nothing is said of the other volumes
  bool recursive = false;  // a folder's subfolders too
  bool listOnly = false;   // list the series (ReadReport::listLines) instead of reading one
  // A file that cannot be read may have been a slice: a series with slices
  // missing is then refused unless this is set.
  bool allowGaps = false;
  // The most the decoded slices may take, in bytes, judged from the headers
  // before anything is decoded; the reading process's address space is held
  // to it as well (see README).
  double maxMemory = DefaultMaxMemory();
  // Read in a process of its own, which survives a file that makes GDCM end
  // its process; false reads in the caller's (trusted files only).
  bool isolate = true;
  bool progress = false;  // one line of progress on standard error, when it is a terminal
  SpacingRule spacing = SpacingRule::kUneven;
  ReadWords words;
};

// What reading found besides the series; every line is for a person.
struct ReadReport {
  std::vector<std::string> files;      // the files read, for a caller that must not write over them
  std::vector<std::string> warnings;   // not fatal: files GDCM cannot read, slices left out, other volumes
  int skipped = 0;                     // files that hold no image
  std::size_t unreadable = 0;          // files GDCM (or libnifti) cannot read, skipped
  std::string note;                    // which series or volume was taken when there were several
  std::vector<std::string> listLines;  // listOnly: one line per series
};

// Reads the series of input that selector names (empty: the largest; a
// number from 1 as listed, or a SeriesInstanceUID), its scouts left out,
// and assembles it into *series (an empty input: the built-in phantom);
// with options.listOnly fills
// report->listLines instead and leaves *series alone. False with a one-line
// reason naming the file, series or option concerned (a missing input, no
// images, a selector that names nothing, a series over options.maxMemory, a
// damaged image of the chosen series, slices that make no stack, slices
// missing where files could not be read without options.allowGaps); *report
// then holds what was found up to the refusal. std::bad_alloc passes when
// the caller's process runs out of memory.
bool ReadSeries(const std::string& input, const std::string& selector, const ReadOptions& options,
                Series* series, ReadReport* report, std::string* error);

// "GDCM 3.0.24, libnifti 2.1.0": the versions of the readers in use.
std::string ReaderVersions();

}  // namespace mpr::series
