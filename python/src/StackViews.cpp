/*
 * Translates between numpy arrays and the library's stack view: the two type mappings mirror each
 * other over the same four pixel types, and the view borrows the array's memory, copying no
 * samples.
 */
#include "StackViews.h"

#include <cstdint>
#include <stdexcept>

#include "ArrayArgs.h"

namespace mprpy {

namespace rf = mpr::reformat;

py::dtype DtypeOf(rf::PixelType type) {
  switch (type) {
    case rf::PixelType::UInt8:
      return py::dtype::of<std::uint8_t>();
    case rf::PixelType::Int16:
      return py::dtype::of<std::int16_t>();
    case rf::PixelType::UInt16:
      return py::dtype::of<std::uint16_t>();
    case rf::PixelType::Float32:
      return py::dtype::of<float>();
  }
  // Reached by a value with no case above; a new pixel type needs a case here and a test in
  // PixelTypeOf.
  throw std::logic_error("unknown pixel type");
}

rf::PixelType PixelTypeOf(const py::array& arr) {
  if (HoldsType<std::uint8_t>(arr)) {
    return rf::PixelType::UInt8;
  }
  if (HoldsType<std::int16_t>(arr)) {
    return rf::PixelType::Int16;
  }
  if (HoldsType<std::uint16_t>(arr)) {
    return rf::PixelType::UInt16;
  }
  if (HoldsType<float>(arr)) {
    return rf::PixelType::Float32;
  }
  throw py::type_error("volume must be uint8, int16, uint16 or float32 in the machine's byte order, not " +
                       DtypeName(arr));
}

rf::StackView BlockView(const py::array& arr) {
  rf::StackView view;
  // Throws for an unsupported dtype before any size or stride is read.
  view.type = PixelTypeOf(arr);
  view.count = static_cast<int>(arr.shape(0));
  view.height = static_cast<int>(arr.shape(1));
  view.width = static_cast<int>(arr.shape(2));
  // numpy's data pointer is element [0, 0, 0] whatever the strides' signs.
  view.block = arr.data();
  // numpy counts strides in bytes, not samples: a C-order int16 volume with 512 x 512 slices gives
  // 524288, 1024 and 2.
  view.sliceStride = arr.strides(0);
  view.rowStride = arr.strides(1);
  view.pixelStride = arr.strides(2);
  return view;
}

}  // namespace mprpy
