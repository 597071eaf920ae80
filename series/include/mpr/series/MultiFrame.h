// Enhanced multi-frame CT and MR images (one file, many frames) read with
// GDCM as one slice per frame (a part of mpr::series_gdcm).
#pragma once

#include <limits>
#include <string>
#include <vector>

#include <mpr/series/Slice.h>

namespace mpr::series {

// Where a frame sits among the file's frames, from its Frame Content: the
// frames of one stack share a stack ID, and a series over time counts its
// temporal positions. 0 where the file does not say.
struct FrameContent {
  int stackId = 0;           // StackID as a number (0 when absent or not a number)
  int inStackPosition = 0;   // InStackPositionNumber
  int temporalPosition = 0;  // TemporalPositionIndex
  // The frame's DimensionIndexValues without the ones that step through a
  // stack (in-stack position, image position): frames of one volume share
  // it. Without a dimension index, {stackId, temporalPosition}.
  std::vector<long long> volumeKey;
};

// One volume of a multi-frame file as slices.
struct MultiFrameVolume {
  std::vector<Slice> slices;          // the volume's frames in the file's order
  std::vector<FrameContent> content;  // one per slice
  long long volumes = 1;              // volumes the file holds
};

// Reads volume `volume` (0 for a file of one volume) of a multi-frame
// greyscale image into *out, one single-frame slice per frame, in the
// file's frame order, named "<file> frame N" (N from 1, counting all the
// file's frames). A file holds several volumes when its frames differ in
// volumeKey (several stacks, temporal positions, echoes...): they are
// numbered in the order of their keys. Each frame's position, orientation,
// pixel spacing, rescale and window come from its item of the
// PerFrameFunctionalGroupsSequence, else from the
// SharedFunctionalGroupsSequence, else from the top level of the file, so
// that the frames look to AssembleSeries as the files of a single-frame
// series would. A file of a pixel format the series checks refuse (colour,
// other bit depths) gives its frames' headers with no pixels, for
// AssembleSeries to name. Fails with a one-line reason naming the file for
// a file GDCM cannot read as an image, a file of one frame, a volume index
// out of range, a functional-groups sequence whose item count differs from
// the number of frames, a frame larger than kMaxSlicePixels or decoded
// data of the wrong size, and, before anything is sized by the frame count:
// a stated length that runs past the end of the file, NumberOfFrames beyond
// what the pixel data can hold (native data shorter than the frames, fewer
// fragments than frames), and per-frame records beyond maxBytes (the
// caller's memory budget). Decoding also fails for a volume whose decoded
// frames (two bytes a pixel) exceed maxBytes and for RLE segments that
// decode to more or fewer bytes than a frame has. Counts in messages are
// those the file states. GDCM's exceptions become reasons; only
// std::bad_alloc passes. *out is left as it was on failure.
// Each frame's header carries its frame number (frame) and the file's
// volume count (volumes).
bool ReadMultiFrameFile(const std::string& path, long long volume, MultiFrameVolume* out, std::string* error,
                        double maxBytes = std::numeric_limits<double>::infinity());

// ReadMultiFrameFile without decoding the pixel data: the frames' headers
// of one volume, for judging a series before any of it is decoded. Fails as
// ReadMultiFrameFile does, except for what only decoding finds.
bool ReadMultiFrameHeaders(const std::string& path, long long volume, MultiFrameVolume* out,
                           std::string* error, double maxBytes = std::numeric_limits<double>::infinity());

// ReadMultiFrameFile on a file's bytes held in memory (a download), named
// `name` in messages.
bool ReadMultiFrameBytes(const std::string& bytes, const std::string& name, long long volume,
                         MultiFrameVolume* out, std::string* error,
                         double maxBytes = std::numeric_limits<double>::infinity());

}  // namespace mpr::series
