// Reading a list of files, DICOM or NIfTI, in a process of its own or in
// the caller's: the part of ReadSeries that touches GDCM and libnifti.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <mpr/series/DicomFile.h>
#include <mpr/series/Slice.h>

namespace mpr::series {

// What a reading is to do with the files.
struct ReadPlan {
  bool headersOnly = true;  // the headers up to the pixel data, else the decoded slices
  // Decoding: which files to read as multi-frame (one slice per frame of
  // volume); headers: a file with NumberOfFrames above 1 always is.
  const std::vector<bool>* multiFrame = nullptr;
  long long volume = 0;
  bool nifti = false;       // the one file is a NIfTI file: volume of it, decoded
  double maxMemory = 0.0;   // NIfTI: the most its volume may take; isolated: the reading process's bound
  std::string memoryWords;  // how the user sets maxMemory, for the messages
  bool isolate = true;      // in a child process (see FileReading.cpp)
  const char* progress = nullptr;  // a progress line with this label, or none
};

// What a reading found: the slices in file order, fileOf giving each one's
// index in the list of files.
struct FilesRead {
  std::vector<Slice> slices;
  std::vector<std::size_t> fileOf;
  FolderReport report;
  std::vector<std::string> warnings;  // the NIfTI reader's
};

// Reads files as plan says. A file that is no image is counted, one GDCM
// cannot read (or that ends the reading process) is listed and skipped,
// and reading goes on after it. A multi-frame file gives one slice per
// frame, each header naming its frame. False with the reason for a damaged
// image, a multi-frame file without the volume asked for, or a file that
// would take the reading process past plan.maxMemory while it is decoded.
bool ReadFiles(const std::vector<std::string>& files, const ReadPlan& plan, FilesRead* read,
               std::string* error);

// The address space of the process held to what it maps now, twice
// maxMemory (the decoder's buffer and the slices made of it), fileBytes
// (the largest file's own bytes, which a decoder holds while it decodes
// them) and room for the libraries' own needs. False where no bound is
// set: in sanitizer builds (their shadow reservations exceed any bound),
// for a bound beyond what the system takes, and where the call fails.
bool LimitAddressSpace(double maxMemory, double fileBytes = 0.0);

}  // namespace mpr::series
