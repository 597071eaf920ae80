// A numpy volume [slice, row, column] as the reformat API's stack view: the
// pixel type and the block's strides, read in place. Shared by the path
// calls and the patient-space calls, which add their own geometry.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <mpr/reformat/StackView.h>

namespace mprpy {

namespace py = pybind11;

// The numpy dtype of a pixel type.
py::dtype DtypeOf(mpr::reformat::PixelType type);

// The pixel type arr holds; TypeError naming the accepted ones otherwise.
mpr::reformat::PixelType PixelTypeOf(const py::array& arr);

// A view of arr's block (type, sizes, strides), its geometry left to the
// caller. arr must be a checked stack (CheckStackShape) and outlive the view.
mpr::reformat::StackView BlockView(const py::array& arr);

}  // namespace mprpy
