/*
 * Turns Python arguments into arrays, pixel points and doubles, and raises an exception naming the
 * argument when one does not fit. CheckStackShape works on what AsArray returns, and ToPixel
 * passes both members of a pair through ToCoordinate. The functions share no state but call into
 * Python, so the GIL must be held.
 */
#include "ArrayArgs.h"

#include <climits>
#include <cmath>

namespace mprpy {

std::string DtypeName(const py::array& arr) { return py::str(arr.dtype()).cast<std::string>(); }

py::array AsArray(const py::handle& obj, const char* name) {
  if (py::isinstance<py::array>(obj)) {
    return py::reinterpret_borrow<py::array>(obj);
  }
  try {
    return py::module_::import("numpy").attr("asarray")(obj).cast<py::array>();
  } catch (const py::error_already_set&) {
    throw py::type_error(std::string(name) + " must be a numpy array, not " +
                         py::type::handle_of(obj).attr("__name__").cast<std::string>());
  }
}

void CheckStackShape(const py::array& arr, const char* name) {
  if (arr.ndim() != 3) {
    throw py::type_error(std::string(name) + " must be a 3-D array (slices, rows, columns), not " +
                         std::to_string(arr.ndim()) + "-D");
  }
  static const char* const kAxes[] = {"slices", "rows", "columns"};
  for (int axis = 0; axis < 3; ++axis) {
    if (arr.shape(axis) < 1) {
      throw py::value_error(std::string(name) + " has no " + kAxes[axis]);
    }
    // Callers narrow the dimensions to int once this check has passed.
    if (arr.shape(axis) > INT_MAX) {
      throw py::value_error(std::string(name) + " has more than " + std::to_string(INT_MAX) + " " +
                            kAxes[axis]);
    }
  }
}

namespace {

int ToCoordinate(const py::handle& obj, const char* name) {
  // Only integers and numpy integers: a float pixel position would be
  // truncated without a word.
  if (!PyLong_Check(obj.ptr()) && !py::isinstance(obj, py::module_::import("numpy").attr("integer"))) {
    throw py::type_error(std::string(name) + " must hold integer pixel coordinates, not " +
                         py::type::handle_of(obj).attr("__name__").cast<std::string>());
  }
  // PyNumber_Index returns a new reference, which reinterpret_steal takes over; null means that a
  // Python error is already pending.
  const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(obj.ptr()));
  if (!index) {
    throw py::error_already_set();
  }
  int overflow = 0;
  // A number too large for long long sets the flag instead of raising, so 2**70 ends in the same
  // ValueError as 2**31.
  const long long value = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow != 0 || value < INT_MIN || value > INT_MAX) {
    throw py::value_error(std::string(name) +
                          " has a coordinate outside the int range: " + py::repr(index).cast<std::string>());
  }
  return static_cast<int>(value);
}

}  // namespace

CPoint ToPixel(const py::handle& obj, const char* name) {
  // A str is a sequence too, so "12" would pass the length test without its own check.
  if (!py::isinstance<py::sequence>(obj) || py::isinstance<py::str>(obj) || py::len(obj) != 2) {
    throw py::type_error(std::string(name) + " must be an (x, y) pair of pixel coordinates");
  }
  const py::sequence seq = py::reinterpret_borrow<py::sequence>(obj);
  return CPoint(ToCoordinate(seq[0], name), ToCoordinate(seq[1], name));
}

double ToNumber(const py::handle& obj, const char* name) {
  // PyNumber_Float would also take a string; only numbers are lengths.
  if (!PyFloat_Check(obj.ptr()) && !PyLong_Check(obj.ptr()) &&
      !py::isinstance(obj, py::module_::import("numpy").attr("number"))) {
    throw py::type_error(std::string(name) + " must be a number, not " +
                         py::type::handle_of(obj).attr("__name__").cast<std::string>());
  }
  const double value = PyFloat_AsDouble(obj.ptr());
  // -1.0 is also a legal number, so it means failure only together with a pending error.
  if (value == -1.0 && PyErr_Occurred()) {
    throw py::error_already_set();
  }
  return value;
}

double CheckPositiveLength(double value, const char* name) {
  // NaN compares false with 0 and fails the first test; positive infinity passes that one and is
  // caught by the second.
  if (!(value > 0) || !std::isfinite(value)) {
    throw py::value_error(std::string(name) + " must be finite and positive, not " +
                          py::repr(py::float_(value)).cast<std::string>());
  }
  return value;
}

}  // namespace mprpy
