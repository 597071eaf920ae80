// Enhanced multi-frame CT and MR images (one file, many frames) read with
// GDCM as one slice per frame (a part of mpr::series_gdcm).
#pragma once

#include <string>
#include <vector>

#include <mpr/series/Slice.h>

namespace mpr::series {

// Where a frame sits among the file's frames, from its Frame Content: the
// frames of one stack share a stack ID, and a series over time counts its
// temporal positions. 0 where the file does not say.
struct FrameContent {
  int stack_id = 0;           // StackID as a number (0 when absent or not a number)
  int in_stack_position = 0;  // InStackPositionNumber
  int temporal_position = 0;  // TemporalPositionIndex
  // The frame's DimensionIndexValues without the ones that step through a
  // stack (in-stack position, image position): frames of one volume share
  // it. Without a dimension index, {stack_id, temporal_position}.
  std::vector<long long> volume_key;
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
// volume_key (several stacks, temporal positions, echoes...): they are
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
// data of the wrong size. GDCM's exceptions become reasons; only
// std::bad_alloc passes. *out is left as it was on failure.
// Each frame's header carries its frame number (frame) and the file's
// volume count (volumes).
bool ReadMultiFrameFile(const std::string& path, long long volume, MultiFrameVolume* out, std::string* error);

// ReadMultiFrameFile without decoding the pixel data: the frames' headers
// of one volume, for judging a series before any of it is decoded. Fails as
// ReadMultiFrameFile does, except for what only decoding finds.
bool ReadMultiFrameHeaders(const std::string& path, long long volume, MultiFrameVolume* out,
                           std::string* error);

}  // namespace mpr::series
