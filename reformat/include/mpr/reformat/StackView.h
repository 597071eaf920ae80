// A borrowed view of a stack of parallel slices: pointers and strides, never a
// copy. The slices belong to the caller, who keeps them alive and unchanged
// during a call; the library only reads them.
#pragma once

#include <cstddef>
#include <optional>

#include "mpr/reformat/Export.h"
#include "mpr/reformat/Vec3.h"

namespace mpr::reformat {

enum class PixelType : int { UInt8 = 0, Int16, UInt16, Float32 };

// Bytes of one pixel of the type; 0 for a value outside the enumeration.
constexpr std::size_t PixelBytes(PixelType type) {
  switch (type) {
    case PixelType::UInt8:
      return 1;
    case PixelType::Int16:
    case PixelType::UInt16:
      return 2;
    case PixelType::Float32:
      return 4;
  }
  return 0;
}

// Where a stack lies in patient space, as DICOM's Image Position and
// Orientation (Patient) give it.
struct PatientPlacement {
  Vec3 origin;                          // mm: the centre of pixel (0, 0) of the first slice
  Vec3 rowDirection{1.0, 0.0, 0.0};     // unit: the way x (the column index) grows along a row
  Vec3 columnDirection{0.0, 1.0, 0.0};  // unit, perpendicular to it: the way y (the row index) grows
};

// Pixel (x, y) of slice k lives at
//   base(k) + y * rowStride + x * pixelStride        (bytes)
// where base(k) is slices[k] when slices is set, and block + k * sliceStride
// otherwise, as numpy and DLPack describe an array. Strides may be any value,
// negative or zero included; the caller vouches that every pixel of
// [0, width) x [0, height) x [0, count) is readable. Coordinates are slice
// pixels (x the column, y the row); lengths and positions are in mm.
struct StackView {
  PixelType type = PixelType::UInt8;
  int width = 0;   // pixels per row, >= 1
  int height = 0;  // rows per slice, >= 1
  int count = 0;   // slices, >= 1

  const void* const* slices = nullptr;  // count slice pointers, or null to use block
  const void* block = nullptr;          // the first slice, when slices is null
  std::ptrdiff_t rowStride = 0;         // bytes from one row to the next
  std::ptrdiff_t pixelStride = 0;       // bytes from one pixel to the next in a row
  std::ptrdiff_t sliceStride = 0;       // bytes from one slice to the next (block only)

  double spacingX = 1.0;  // mm between pixel centres along x, finite and > 0
  double spacingY = 1.0;  // mm between pixel centres along y, finite and > 0

  // Position of slice k along the stack's normal in mm. Either count strictly
  // increasing or strictly decreasing values (possibly uneven), or null for
  // an even stack: firstPosition + k * sliceSpacing, sliceSpacing > 0.
  const double* slicePositions = nullptr;
  double firstPosition = 0.0;
  double sliceSpacing = 1.0;

  // Where the stack lies in patient space. Pixel (x, y) of slice k is at
  //   origin + x * spacingX * rowDirection + y * spacingY * columnDirection
  //          + (position[k] - position[0]) * normal,
  // normal = rowDirection x columnDirection, so that slice positions may be
  // absolute (the normal's dot product with each Image Position) or relative
  // to the first slice. Without it the stack is axis aligned at the origin:
  // pixel (x, y) of slice k at (x * spacingX, y * spacingY, position[k]).
  // The directions must be unit and perpendicular within 1e-4, as DICOM
  // files round them. Only the patient-space reformats (planes, centrelines)
  // use it; sections along a path work in slice pixels.
  std::optional<PatientPlacement> patient;

  // Row-major packed slices, one pointer each.
  static StackView Slices(PixelType type, const void* const* slices, int width, int height, int count,
                          double spacingX, double spacingY, const double* slicePositions) {
    StackView view;
    view.type = type;
    view.width = width;
    view.height = height;
    view.count = count;
    view.slices = slices;
    view.pixelStride = static_cast<std::ptrdiff_t>(PixelBytes(type));
    view.rowStride = view.pixelStride * width;
    view.spacingX = spacingX;
    view.spacingY = spacingY;
    view.slicePositions = slicePositions;
    return view;
  }

  // One packed block of count slices, evenly sliceSpacing mm apart.
  static StackView Block(PixelType type, const void* block, int width, int height, int count, double spacingX,
                         double spacingY, double sliceSpacing) {
    StackView view;
    view.type = type;
    view.width = width;
    view.height = height;
    view.count = count;
    view.block = block;
    view.pixelStride = static_cast<std::ptrdiff_t>(PixelBytes(type));
    view.rowStride = view.pixelStride * width;
    view.sliceStride = view.rowStride * height;
    view.spacingX = spacingX;
    view.spacingY = spacingY;
    view.sliceSpacing = sliceSpacing;
    return view;
  }
};

}  // namespace mpr::reformat
