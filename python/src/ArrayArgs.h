// Checks of what a Python caller hands over, before anything reaches the
// library: TypeError for the kind of an argument (its type, dtype or number
// of dimensions), ValueError for its values, each naming the argument. The
// library never sees an argument it could misread.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>

#include "Point.h"

namespace mprpy {

namespace py = pybind11;

// The name numpy gives a dtype ("uint8", ">i2", ...).
std::string DtypeName(const py::array& arr);

// True when arr holds T in the machine's byte order.
template <class T>
bool HoldsType(const py::array& arr) {
  return arr.dtype().equal(py::dtype::of<T>());
}

// obj as a numpy array: an array as it is, anything else through
// numpy.asarray, which views buffers and array interfaces without a copy.
// TypeError when numpy cannot make an array of it.
py::array AsArray(const py::handle& obj, const char* name);

// A slice stack: a 3-D array (slices, rows, columns) whose every dimension
// is at least 1 and at most INT_MAX. TypeError for another number of
// dimensions, ValueError for an empty or oversized one.
void CheckStackShape(const py::array& arr, const char* name);

// An (x, y) pair of integers, x the column and y the row: TypeError for
// anything but a pair of integers (a float included, which would be silently
// truncated), ValueError outside the int range.
CPoint ToPixel(const py::handle& obj, const char* name);

// A real number (int, float or a numpy scalar of either) as a double;
// TypeError for anything else, a string included.
double ToNumber(const py::handle& obj, const char* name);

// A finite positive length; ValueError otherwise.
double CheckPositiveLength(double value, const char* name);

}  // namespace mprpy
