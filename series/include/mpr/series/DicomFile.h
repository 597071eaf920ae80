// Reading DICOM files with GDCM into slices (the mpr::series_gdcm part).
// Everything runs in the calling process: GDCM checks some malformed files
// with assertions that end the process, so a program that must survive any
// file reads in a process of its own (as mpr-reslice does).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <mpr/series/Slice.h>

namespace mpr::series {

// The largest slice decoded, in pixels (16384 x 16384).
constexpr long long kMaxSlicePixels = 16384LL * 16384LL;

enum class FileKind {
  kSlice,       // an image: *slice is filled
  kSkipped,     // not a DICOM image (another file, a DICOMDIR, a report...)
  kUnreadable,  // a DICOM file GDCM cannot parse, or whose image it cannot read: to be
                // skipped, *error says why
  kFailed,      // a damaged image (cut short, too little pixel data): *error says why
};

// Reads one file as one slice. Images of a kind the series checks refuse
// (colour, multi-frame, other bit depths) come back with their header and no
// pixels, for AssembleSeries to name. Fails with a one-line reason naming
// the file for a file that cannot be opened, a DICOM image that GDCM cannot
// decode or whose pixel data end early, uncompressed pixel data shorter than
// the header's image (checked before any memory is taken for it), decoded
// data of the wrong size, a slice larger than kMaxSlicePixels and RLE
// segments that decode to more or fewer bytes than the image has. A stated
// length that runs past the end of the file, or items that break off, make
// it kUnreadable with a reason (kSkipped without a Part 10 preamble: no
// DICOM file), checked before GDCM takes memory for them. The format values
// (Rows, Columns, SamplesPerPixel, BitsAllocated, BitsStored,
// PixelRepresentation) are those the file holds, not GDCM's corrections; a
// PixelSpacing, ImagePositionPatient or ImageOrientationPatient that is
// there but not well formed comes back present with NaN values. GDCM's
// exceptions become reasons; only std::bad_alloc passes. Turns GDCM's own
// messages off while it reads.
FileKind ReadDicomFile(const std::string& path, Slice* slice, std::string* error);

// ReadDicomFile on a file's bytes held in memory (a download), named `name`
// in messages.
FileKind ReadDicomBytes(const std::string& bytes, const std::string& name, Slice* slice, std::string* error);

// Reads a file up to its pixel data, without decoding them, for judging a
// series before any of it is decoded: the header as ReadDicomFile gives it,
// with frames from NumberOfFrames. kSkipped for what is no image (not DICOM,
// no Rows and Columns, or no pixel data), kUnreadable with a reason for a
// DICOM file GDCM cannot parse or one stating a length beyond its end, and
// kFailed with a reason for pixel data cut short (as ReadDicomFile says).
FileKind ReadDicomHeader(const std::string& path, SliceHeader* header, std::string* error);

// ReadDicomHeader on a file's bytes held in memory, named `name` in
// messages.
FileKind ReadDicomHeaderBytes(const std::string& bytes, const std::string& name, SliceHeader* header,
                              std::string* error);

// The bytes ReadDicomFile keeps for a slice of this header: two per pixel
// for a kind it decodes, none for one it hands back undecoded.
std::uint64_t DecodedBytes(const SliceHeader& header);

// The version of GDCM this part runs with ("3.0.24").
std::string GdcmLibraryVersion();

// What reading a folder found besides its slices.
struct FolderReport {
  int skipped = 0;                      // files that are not DICOM images
  std::vector<std::string> unreadable;  // why each file GDCM cannot read was skipped
};

// ListFolder, then ReadDicomFile over every file in name order, in this
// process. Files GDCM cannot read are skipped and listed in the report.
// Fails with the first damaged image's reason, and for a folder with no
// image. *slices and *report are left as they were on failure.
bool ReadFolder(const std::string& folder, std::vector<Slice>* slices, FolderReport* report,
                std::string* error);

// The reason ReadFolder gives for a folder with no image.
std::string NoImagesReason(const std::string& folder, const FolderReport& report);

}  // namespace mpr::series
