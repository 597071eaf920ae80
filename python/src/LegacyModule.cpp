// mpr.legacy: the CMPR entries on numpy stacks, for callers who must
// reproduce what a viewer showed. Every call makes its own CMPR, so calls
// from several threads share nothing, and the GIL is released while the
// library works.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Array.h"
#include "ArrayArgs.h"
#include "MPRAPI.h"
#include "MetaMatrix.h"

namespace py = pybind11;

namespace {

// The 8-bit reslices' fixed distance between output rows, in the unit of the
// slice spacing; used here only to say why the library refused a request.
constexpr double kRowPitch8 = 0.60546875;

// LineMPR16 needs four matrices and passes this text to its error hook.
constexpr int kMinSlices16 = 4;
// Quoted word for word in the ValueError of LineMpr16, so a caller sees the same text the library
// would have reported through its hook.
constexpr const char* kTooFewMatrices16 = "Enter CMPR::LineMPR16, insufficient image Matrix !!!";

// EquationRevert evaluates no parabola over more rows than this.
constexpr long long kMaxParabolaRows = 1LL << 24;

// A slice stack as the list entries read it: the start of every slice, each
// row-major without gaps. The caller's slices are read in place when they
// are laid out so (whatever the distance between slices); any other layout
// is copied once into C order.
struct SliceStack {
  py::array owner;  // keeps the bytes the pointers point into alive
  // The three sizes fit an int because CheckStackShape has already limited every dimension to the
  // range from 1 to INT_MAX.
  int nCount;
  int nHeight;
  int nWidth;
  // One start address per slice, in stack order. They are plain addresses into the bytes of owner
  // and must not be used after this struct is gone.
  std::vector<void*> slices;
};

// Expects an array that has passed CheckStackShape and HoldsType for the same T, since the sizes
// are narrowed to int and the bytes are handed on untyped. It has to run with the GIL held,
// because it may create a numpy array and it changes reference counts.
template <class T>
SliceStack ReadStackInPlace(const py::array& arr) {
  SliceStack stack;
  stack.nCount = static_cast<int>(arr.shape(0));
  stack.nHeight = static_cast<int>(arr.shape(1));
  stack.nWidth = static_cast<int>(arr.shape(2));
  const auto nElement = static_cast<py::ssize_t>(sizeof(T));
  // Pixels must be adjacent and rows must follow each other without a gap. A uint8 stack 512
  // columns wide qualifies with strides of 1 and 512, while taking every second column gives a
  // pixel stride of 2 and leads to the copy. With a single row the row stride is never used to
  // reach another row, so its value does not matter. The slice stride is left out of the test
  // because each slice gets its own pointer.
  const bool rowMajor =
      arr.strides(2) == nElement && (stack.nHeight == 1 || arr.strides(1) == nElement * stack.nWidth);
  stack.owner = rowMajor ? arr : py::array_t<T, py::array::c_style>::ensure(arr);
  if (!stack.owner) {
    throw py::error_already_set();
  }
  // The library only reads the slices; CPtrList holds plain void*.
  auto* first = static_cast<char*>(const_cast<void*>(stack.owner.data()));
  // Read from owner and not from arr, because a copy has packed strides of its own. The stride is
  // signed: for a stack reversed along its first axis it is negative, and the pointers then step
  // backwards from the first slice in the caller's order.
  const py::ssize_t sliceStride = stack.owner.strides(0);
  stack.slices.reserve(static_cast<std::size_t>(stack.nCount));
  for (int k = 0; k < stack.nCount; ++k) {
    stack.slices.push_back(first + sliceStride * k);
  }
  return stack;
}

// Both ranges are half open: on a slice 512 pixels wide, x = 511 passes and x = 512 is refused.
// The message gives the point and the allowed ranges, so it must be called while the GIL is held,
// before any release block.
void CheckOnSlice(CPoint pt, const char* lpszName, int nWidth, int nHeight) {
  if (pt.x < 0 || pt.x >= nWidth || pt.y < 0 || pt.y >= nHeight) {
    throw py::value_error(std::string(lpszName) + " (" + std::to_string(pt.x) + ", " + std::to_string(pt.y) +
                          ") is not on the slice: x must lie in [0, " + std::to_string(nWidth) +
                          ") and y in [0, " + std::to_string(nHeight) + ")");
  }
}

// The output size the library computes (columns: whole pixels of line length
// plus one; rows: (slices - 1) * spacing / pitch, truncated, plus one), in
// double so that it can be reported whatever its size.
double SectionColumns(CPoint ptStart, CPoint ptEnd) {
  // Widening before the subtraction keeps the difference from overflowing an int. From (10, 10) to
  // (13, 14) the differences are 3 and 4, the length is 5 and the result is 6 columns; two equal
  // points give 1.
  const double x = static_cast<double>(ptEnd.x) - ptStart.x;
  const double y = static_cast<double>(ptEnd.y) - ptStart.y;
  return std::floor(std::sqrt(x * x + y * y)) + 1;
}

// Three slices at spacing 1.25 and pitch 0.60546875 give 2.5 / 0.60546875 = 4.13, cut to 4, so 5
// rows. The pitch is kRowPitch8 for the 8-bit entries and the caller's pixel size for the 16-bit
// one.
double SectionRows(int nCount, double dSpacing, double pitch) {
  return std::floor((nCount - 1) * dSpacing / pitch) + 1;
}

// Why the library refused a request that passed the checks above.
[[noreturn]] void ThrowRefusal(CPoint ptStart, CPoint ptEnd, int nCount, double dSpacing, double pitch,
                               bool needsRowStep) {
  const double columns = SectionColumns(ptStart, ptEnd);
  const double rows = SectionRows(nCount, dSpacing, pitch);
  // The quotient is the whole number of output rows from one slice to the next, and it must be at
  // least 1. Three slices at spacing 0.3 give floor(0.6 / 0.60546875) + 1 = 1 row, and 1 / 2 is
  // cut to 0, so this message is chosen. The division needs nCount to be at least 2, which the
  // callers check first. The 16-bit entry passes false and skips the test.
  if (needsRowStep && std::floor(rows / (nCount - 1)) < 1) {
    throw py::value_error(
        "spacing " + py::repr(py::float_(dSpacing)).cast<std::string>() +
        " is below the row pitch 0.60546875: neighbouring slices would share an output row");
  }
  // The products are formed in double so that they can exceed the int limit without wrapping: 1000
  // columns by 3000000 rows is 3e9, above 2147483647. The second product covers one sample per
  // column and slice, which can be the larger of the two when there are fewer rows than slices.
  if (columns * rows > static_cast<double>(INT32_MAX) || columns * nCount > static_cast<double>(INT32_MAX)) {
    throw py::value_error("the section of " + py::repr(py::float_(columns)).cast<std::string>() + " x " +
                          py::repr(py::float_(rows)).cast<std::string>() +
                          " pixels is larger than the library's int-sized buffers");
  }
  // Reached when neither explanation fits. The function is declared as never returning and callers
  // go on to use the result pointer after it, so each path through it has to end in a throw.
  throw py::value_error("the library refused the request");
}

// Copies the library's packed pixels into a new array that numpy owns, so the source buffer may be
// released afterwards. The shape is given as rows, then columns, the reverse of the parameter
// order. T only names the dtype; the bytes are taken over unchanged. Needs the GIL.
template <class T>
py::array_t<T> ImageArray(const void* pixels, int nWidth, int nHeight) {
  py::array_t<T> image({static_cast<py::ssize_t>(nHeight), static_cast<py::ssize_t>(nWidth)});
  std::memcpy(image.mutable_data(), pixels, sizeof(T) * static_cast<std::size_t>(nWidth) * nHeight);
  return image;
}

// Selects the CMPR call in RunListEntry. The two rebuild values share MPRRebuild and differ in the
// style passed to it; the other two call the list forms directly, which take no slice height.
enum class ListEntry { kRebuildLine, kRebuildBezier, kLineMPR, kBeizierMPR };

// Shared path of the 8-bit list entries. All argument checks and the reading of the stack happen
// under the GIL, the reslice runs without it, and the result is turned into an array or an
// exception once it is held again.
py::array_t<std::uint8_t> RunListEntry(const py::handle& slices, const py::handle& start,
                                       const py::handle& end, double dSpacing, ListEntry entry) {
  // Held until the function returns. It keeps an array that AsArray had to create alive while its
  // slices are read in place.
  const py::array arr = mprpy::AsArray(slices, "slices");
  mprpy::CheckStackShape(arr, "slices");
  if (!mprpy::HoldsType<std::uint8_t>(arr)) {
    throw py::type_error("slices must be uint8 (8-bit slices), not " + mprpy::DtypeName(arr));
  }
  const CPoint ptStart = mprpy::ToPixel(start, "start");
  const CPoint ptEnd = mprpy::ToPixel(end, "end");
  // Called for its exception only; the returned value is the one passed in.
  mprpy::CheckPositiveLength(dSpacing, "spacing");
  if (arr.shape(0) < 2) {
    throw py::value_error("slices holds 1 slice; a section needs at least 2");
  }
  // The list forms of LineMPR and BeizierMPR are not told the slice height,
  // so only this check keeps their reads inside the slices.
  CheckOnSlice(ptStart, "start", static_cast<int>(arr.shape(2)), static_cast<int>(arr.shape(1)));
  CheckOnSlice(ptEnd, "end", static_cast<int>(arr.shape(2)), static_cast<int>(arr.shape(1)));
  const SliceStack stack = ReadStackInPlace<std::uint8_t>(arr);

  // Declared outside the release block because the pixels are copied, or the refusal is reported,
  // after the GIL has been taken back. The entries hand over an array from new[], and the
  // unique_ptr frees it even if making the numpy array throws.
  std::unique_ptr<unsigned char[]> pImage;
  int nOutWidth = 0;
  int nOutHeight = 0;
  {
    // From here to the end of the block no Python object may be created, changed or released. Only
    // plain pointers and numbers are used, and arr and stack outlive the block. If something
    // throws inside, unwinding takes the GIL back before the exception reaches pybind11.
    py::gil_scoped_release release;
    CPtrList sliceLst;
    for (void* slice : stack.slices) {
      sliceLst.AddTail(slice);
    }
    CMPR mpr;
    switch (entry) {
      case ListEntry::kRebuildLine:
      case ListEntry::kRebuildBezier:
        pImage.reset(mpr.MPRRebuild(ptStart, ptEnd, stack.nCount, dSpacing, &sliceLst, stack.nWidth,
                                    stack.nHeight, entry == ListEntry::kRebuildLine ? B_Line : B_Beizier));
        break;
      case ListEntry::kLineMPR:
        pImage.reset(mpr.LineMPR(ptStart, ptEnd, stack.nCount, dSpacing, &sliceLst, stack.nWidth));
        break;
      case ListEntry::kBeizierMPR:
        pImage.reset(mpr.BeizierMPR(ptStart, ptEnd, stack.nCount, dSpacing, &sliceLst, stack.nWidth));
        break;
    }
    // The image size is known only after the call and lives in the reslicer, which is destroyed at
    // the end of this block, so it is copied out here.
    nOutWidth = mpr.m_nWidth;
    nOutHeight = mpr.m_nHeight;
  }
  if (!pImage) {
    ThrowRefusal(ptStart, ptEnd, stack.nCount, dSpacing, kRowPitch8, true);
  }
  return ImageArray<std::uint8_t>(pImage.get(), nOutWidth, nOutHeight);
}

py::array_t<std::uint8_t> MprRebuild(const py::handle& slices, const py::handle& start, const py::handle& end,
                                     double dSpacing, const std::string& style) {
  // Any other style is rejected before the stack is looked at, which is what lets the choice below
  // treat everything that is not "line" as "bezier".
  if (style != "line" && style != "bezier") {
    throw py::value_error("style must be 'line' or 'bezier', not '" + style + "'");
  }
  return RunListEntry(slices, start, end, dSpacing,
                      style == "line" ? ListEntry::kRebuildLine : ListEntry::kRebuildBezier);
}

// Fills the matrices from a stack of any strides; the image-matrix stand-in
// owns its pixel blocks, so this is the one copy a matrix entry makes.
template <class T>
void CopyIntoMatrices(const char* first, const py::ssize_t* strides, int nCount, int nHeight, int nWidth,
                      int nPixelRepresentation, std::vector<std::unique_ptr<MetaMatrix>>* matrices,
                      Array<MetaMatrix*>* pMatrixArray) {
  // The vector owns the matrices and the Array only borrows their addresses. Growth of the vector
  // moves the unique_ptrs but not the matrices they point to, so addresses added earlier stay
  // valid. Callers declare the vector before the Array, so the borrowed pointers go away first.
  for (int k = 0; k < nCount; ++k) {
    matrices->push_back(
        std::make_unique<MetaMatrix>(nWidth, nHeight, static_cast<int>(8 * sizeof(T)), nPixelRepresentation));
    MetaMatrix* matrix = matrices->back().get();
    pMatrixArray->Add(matrix);
    auto* pBlock = reinterpret_cast<T*>(matrix->GetPixelData());
    for (int y = 0; y < nHeight; ++y) {
      const char* pRow = first + strides[0] * k + strides[1] * y;
      T* pOut = pBlock + static_cast<std::size_t>(y) * nWidth;
      // Adjacent pixels allow a whole row to be copied at once. Otherwise each pixel is fetched
      // with memcpy, not through a T pointer, because a strided numpy view need not be aligned for
      // T. The strides are in bytes and may be negative, which the signed offset arithmetic
      // handles.
      if (strides[2] == static_cast<py::ssize_t>(sizeof(T))) {
        std::memcpy(pOut, pRow, sizeof(T) * static_cast<std::size_t>(nWidth));
      } else {
        for (int x = 0; x < nWidth; ++x) {
          std::memcpy(pOut + x, pRow + strides[2] * x, sizeof(T));
        }
      }
    }
  }
}

// Works in three steps: check the arguments with the GIL held, copy the stack into matrices and
// reslice without it, then copy the result into an array of the input's dtype.
py::array LineMpr16(const py::handle& slices, const py::handle& start, const py::handle& end, double dSpacing,
                    double dPixelSize) {
  const py::array arr = mprpy::AsArray(slices, "slices");
  mprpy::CheckStackShape(arr, "slices");
  // The byte order counts too: big-endian int16 data on a little-endian machine matches neither
  // type and ends in the TypeError, which names the dtype it found.
  const bool bSigned = mprpy::HoldsType<std::int16_t>(arr);
  if (!bSigned && !mprpy::HoldsType<std::uint16_t>(arr)) {
    throw py::type_error("slices must be int16 or uint16 (16-bit slices), not " + mprpy::DtypeName(arr));
  }
  const CPoint ptStart = mprpy::ToPixel(start, "start");
  const CPoint ptEnd = mprpy::ToPixel(end, "end");
  mprpy::CheckPositiveLength(dSpacing, "spacing");
  mprpy::CheckPositiveLength(dPixelSize, "pixel_size");
  const int nCount = static_cast<int>(arr.shape(0));
  const int nHeight = static_cast<int>(arr.shape(1));
  const int nWidth = static_cast<int>(arr.shape(2));
  // Checked here so that a short stack becomes a ValueError and does not get as far as the
  // library's error hook.
  if (nCount < kMinSlices16) {
    throw py::value_error("slices holds " + std::to_string(nCount) + " slices; line_mpr16 needs at least " +
                          std::to_string(kMinSlices16) + " (" + kTooFewMatrices16 + ")");
  }
  CheckOnSlice(ptStart, "start", nWidth, nHeight);
  CheckOnSlice(ptEnd, "end", nWidth, nHeight);

  const auto* first = static_cast<const char*>(arr.data());
  const py::ssize_t strides[3] = {arr.strides(0), arr.strides(1), arr.strides(2)};
  // Declared outside the release block, unlike in the 8-bit entries: pResult is a plain pointer
  // that is not freed here, and both it and the image size are read from the live reslicer after
  // the block.
  CMPR mpr;
  const unsigned short* pResult = nullptr;
  {
    py::gil_scoped_release release;
    std::vector<std::unique_ptr<MetaMatrix>> matrices;
    Array<MetaMatrix*> matrixArray;
    // The template type and the pixel representation must agree: 1 goes with signed pixels and 0
    // with unsigned ones. Both are 16 bits wide, so nothing else tells the matrix how to read a
    // value.
    if (bSigned) {
      CopyIntoMatrices<std::int16_t>(first, strides, nCount, nHeight, nWidth, 1, &matrices, &matrixArray);
    } else {
      CopyIntoMatrices<std::uint16_t>(first, strides, nCount, nHeight, nWidth, 0, &matrices, &matrixArray);
    }
    pResult = mpr.LineMPR16(ptStart, ptEnd, dSpacing, dPixelSize, nWidth, nHeight, &matrixArray);
  }
  // The caller's pixel size takes the place of the row pitch, and false leaves out the whole-row
  // step, which applies only to the 8-bit entries.
  if (pResult == nullptr) {
    ThrowRefusal(ptStart, ptEnd, nCount, dSpacing, dPixelSize, false);
  }
  // The library returns unsigned 16-bit words for both kinds of input. For signed input the same
  // bits are stored as int16, so a word of 64536 is read by the caller as -1000.
  if (bSigned) {
    return ImageArray<std::int16_t>(pResult, mpr.m_nWidth, mpr.m_nHeight);
  }
  return ImageArray<std::uint16_t>(pResult, mpr.m_nWidth, mpr.m_nHeight);
}

// LineMPR over 8-bit image matrices: the same checks as the list form, the
// stack copied into the matrices.
py::array_t<std::uint8_t> LineMprMatrices(const py::handle& slices, const py::handle& start,
                                          const py::handle& end, double dSpacing) {
  const py::array arr = mprpy::AsArray(slices, "slices");
  mprpy::CheckStackShape(arr, "slices");
  if (!mprpy::HoldsType<std::uint8_t>(arr)) {
    throw py::type_error("slices must be uint8 (8-bit slices), not " + mprpy::DtypeName(arr));
  }
  const CPoint ptStart = mprpy::ToPixel(start, "start");
  const CPoint ptEnd = mprpy::ToPixel(end, "end");
  mprpy::CheckPositiveLength(dSpacing, "spacing");
  const int nCount = static_cast<int>(arr.shape(0));
  const int nHeight = static_cast<int>(arr.shape(1));
  const int nWidth = static_cast<int>(arr.shape(2));
  if (nCount < 2) {
    throw py::value_error("slices holds 1 slice; a section needs at least 2");
  }
  CheckOnSlice(ptStart, "start", nWidth, nHeight);
  CheckOnSlice(ptEnd, "end", nWidth, nHeight);

  // Taken while the GIL is held, so that the copy below works from a plain address and three
  // numbers and does not touch the array object.
  const auto* first = static_cast<const char*>(arr.data());
  const py::ssize_t strides[3] = {arr.strides(0), arr.strides(1), arr.strides(2)};
  std::unique_ptr<unsigned char[]> pImage;
  int nOutWidth = 0;
  int nOutHeight = 0;
  {
    py::gil_scoped_release release;
    std::vector<std::unique_ptr<MetaMatrix>> matrices;
    Array<MetaMatrix*> matrixArray;
    CopyIntoMatrices<std::uint8_t>(first, strides, nCount, nHeight, nWidth, 0, &matrices, &matrixArray);
    CMPR mpr;
    // This form gets no slice count or height among its arguments, only the matrices and the
    // width, so the end points must have passed CheckOnSlice beforehand.
    pImage.reset(mpr.LineMPR(ptStart, ptEnd, dSpacing, nWidth, &matrixArray));
    nOutWidth = mpr.m_nWidth;
    nOutHeight = mpr.m_nHeight;
  }
  if (!pImage) {
    ThrowRefusal(ptStart, ptEnd, nCount, dSpacing, kRowPitch8, true);
  }
  return ImageArray<std::uint8_t>(pImage.get(), nOutWidth, nOutHeight);
}

// A 1-D array of integers that fit an int, as int64.
py::array_t<long long> IntSamples(const py::handle& obj, const char* lpszName) {
  const py::array arr = mprpy::AsArray(obj, lpszName);
  if (arr.ndim() != 1) {
    throw py::type_error(std::string(lpszName) + " must be a 1-D array, not " + std::to_string(arr.ndim()) +
                         "-D");
  }
  // Tested before the conversion, because astype would silently cut floats to whole numbers.
  // Booleans have a kind of their own and are refused as well.
  const char chKind = arr.dtype().kind();
  if (chKind != 'i' && chKind != 'u') {
    throw py::type_error(std::string(lpszName) +
                         " must hold integers (any signed or unsigned integer dtype), not " +
                         mprpy::DtypeName(arr));
  }
  // All integer dtypes are widened to one type, so that the range test below and the differences
  // in ParabolaFit are computed without overflow.
  auto values = arr.attr("astype")("int64").cast<py::array_t<long long>>();
  const auto view = values.unchecked<1>();
  for (py::ssize_t i = 0; i < view.shape(0); ++i) {
    // A uint64 value of 2^63 or more turns negative in int64: 2^64 - 1 becomes -1, which would
    // pass the range test. A negative result from an 8-byte unsigned input is therefore refused as
    // well. An empty array passes through here and is left to the caller's length check.
    if (view(i) < INT32_MIN || view(i) > INT32_MAX ||
        (chKind == 'u' && arr.dtype().itemsize() == 8 && view(i) < 0)) {
      throw py::value_error(std::string(lpszName) + "[" + std::to_string(i) + "] is outside the int range");
    }
  }
  return values;
}

// Checks the samples, feeds them to a CMPR one by one, lets EquationRevert build the chain and
// collects the points from the reslicer's list. Since every sample has been checked to fit an int,
// the narrowing casts on the way in lose nothing.
py::array_t<std::int32_t> ParabolaFit(const py::handle& positions, const py::handle& values) {
  const py::array_t<long long> arrPositions = IntSamples(positions, "positions");
  const py::array_t<long long> arrValues = IntSamples(values, "values");
  if (arrPositions.shape(0) != arrValues.shape(0)) {
    throw py::value_error("positions and values differ in length: " + std::to_string(arrPositions.shape(0)) +
                          " and " + std::to_string(arrValues.shape(0)));
  }
  const py::ssize_t samples = arrPositions.shape(0);
  if (samples < 3) {
    throw py::value_error("a parabola chain needs at least 3 samples, got " + std::to_string(samples));
  }
  const auto p = arrPositions.unchecked<1>();
  const auto g = arrValues.unchecked<1>();
  // The walk expects rising positions (equal ones make a solver fail, and
  // the library then evaluates coefficients it never set), and it evaluates
  // nothing over a range of more than 2^24 rows: refuse both rather than
  // return a chain with holes.
  for (py::ssize_t k = 1; k < samples; ++k) {
    // Compares neighbours, so equal positions are refused too: 0, 5, 5 fails at index 2. The range
    // tests further down rely on this order, as they take each difference to be positive.
    if (p(k) <= p(k - 1)) {
      throw py::value_error("positions must rise strictly; positions[" + std::to_string(k) +
                            "] = " + std::to_string(p(k)) + " follows " + std::to_string(p(k - 1)));
    }
  }
  // The first parabola covers three samples, so its range runs from position 0 to position 2.
  // Later ones each cover a single gap, which is why the loop below starts at 3. A range of
  // exactly 2^24 rows is still accepted.
  if (p(2) - p(0) > kMaxParabolaRows) {
    throw py::value_error("the first parabola spans more than 2^24 rows (positions[0] to positions[2])");
  }
  for (py::ssize_t k = 3; k < samples; ++k) {
    if (p(k) - p(k - 1) > kMaxParabolaRows) {
      throw py::value_error("positions[" + std::to_string(k - 1) + "] and positions[" + std::to_string(k) +
                            "] are more than 2^24 rows apart");
    }
  }

  // Holds the points as plain values, so they can be collected without the GIL and outlive the
  // reslicer. The numpy array is made only after the block.
  std::vector<CPoint> points;
  {
    py::gil_scoped_release release;
    CMPR mpr;
    for (py::ssize_t k = 0; k < samples; ++k) {
      // The row goes into y with x fixed at 0, and the grey value travels beside the point. In the
      // points read back below, x is the row and y the value.
      mpr.AddSimplePoint(tagPT_COLOR{CPoint(0, static_cast<int>(p(k))), static_cast<int>(g(k))});
    }
    mpr.EquationRevert();
    points.reserve(static_cast<std::size_t>(mpr.m_AllPtClrLst.GetCount()));
    POSITION pos = mpr.m_AllPtClrLst.GetHeadPosition();
    // GetNext returns the current point and moves pos on, and pos becomes null after the last one.
    // An empty list skips the loop and gives an array of shape (0, 2).
    while (pos != nullptr) {
      points.push_back(mpr.m_AllPtClrLst.GetNext(pos));
    }
  }
  py::array_t<std::int32_t> result({static_cast<py::ssize_t>(points.size()), static_cast<py::ssize_t>(2)});
  auto out = result.mutable_unchecked<2>();
  for (std::size_t i = 0; i < points.size(); ++i) {
    out(static_cast<py::ssize_t>(i), 0) = points[i].x;
    out(static_cast<py::ssize_t>(i), 1) = points[i].y;
  }
  return result;
}

}  // namespace

// The arrays and points are bound as plain handles, so pybind11 converts nothing on its own and
// the checks in ArrayArgs decide which exception a bad argument raises.
PYBIND11_MODULE(legacy, m) {
  // Each docstring starts with its own signature, in Python's terms.
  py::options options;
  // The setting holds only while the options object lives, so it must come before the first def
  // and the object has to stay in scope to the end of the module body.
  options.disable_function_signatures();
  m.doc() =
      "The CMPR entries of libmpr on numpy stacks, with the library's exact bytes.\n"
      "\n"
      "For reproducing what a viewer showed. A stack is a 3-D array indexed\n"
      "[slice, row, column]; points are (x, y) slice pixels, x the column and\n"
      "y the row. Slices laid out row-major (any distance between slices) are\n"
      "read in place; other layouts are copied once, and line_mpr16 copies\n"
      "every stack into the image matrices, which own their pixels. Each call\n"
      "uses its own reslicer and releases the GIL while it works, so threads\n"
      "may call at once. A refused request raises ValueError, a wrong dtype or\n"
      "number of dimensions TypeError.";
  // Lets callers turn a slice distance into the spacing argument without repeating the number:
  // spacing equals slice distance divided by row distance, both in the same unit.
  m.attr("ROW_PITCH_8BIT") = kRowPitch8;

  m.def("mpr_rebuild", &MprRebuild, py::arg("slices"), py::arg("start"), py::arg("end"), py::arg("spacing"),
        py::arg("style") = "line",
        R"doc(mpr_rebuild(slices, start, end, spacing, style="line") -> numpy.ndarray

The viewer's 8-bit reslice (MPRRebuild) through the line start-end.

slices   uint8 array (slices, rows, columns).
start,   (x, y) integer slice pixels; both on the slice.
end
spacing  distance between neighbouring slices in units of the fixed output
         row pitch 0.60546875 (so spacing = slice mm / row-pitch mm).
style    "line" (B_Line: the linear ramp) or "bezier" (B_Beizier: the
         cubic Bezier chain of each column's slice values).

Returns a uint8 image of rows x columns. Geometry: columns =
floor(|end - start|) + 1, column c at start + (end - start) * c /
(columns - 1) rounded halves away from zero; rows =
floor((n - 1) * spacing / 0.60546875) + 1, slice i on row i * step with
step = rows // (n - 1). "line": each row is (r - row_i) * slope + value_i
truncated toward zero; the last slice's row holds its bytes and the rows
after it are 0.
"bezier": the chain's points are rounded halves away from zero.
Raises ValueError when the library refuses: fewer than 2 slices, an end
point off the slice, a spacing that is not positive and finite or below
the row pitch, or an output beyond an int-sized buffer.)doc");

  m.def(
      "line_mpr",
      [](const py::handle& slices, const py::handle& start, const py::handle& end, double dSpacing,
         bool matrices) {
        // Both branches apply the same checks and return the same kind of array. Since matrices
        // can be given only by keyword, a stray fifth positional argument raises a TypeError and
        // does not switch the form.
        return matrices ? LineMprMatrices(slices, start, end, dSpacing)
                        : RunListEntry(slices, start, end, dSpacing, ListEntry::kLineMPR);
      },
      py::arg("slices"), py::arg("start"), py::arg("end"), py::arg("spacing"), py::kw_only(),
      py::arg("matrices") = false,
      R"doc(line_mpr(slices, start, end, spacing, *, matrices=False) -> numpy.ndarray

The linear 8-bit reslice of a slice list (LineMPR), as mpr_rebuild with
style "line". slices is uint8 (slices, rows, columns); start and end are
(x, y) integer slice pixels on the slice (the library's list form is not
told the slice height, so this checks it); spacing is in units of the row
pitch 0.60546875. Returns the uint8 rows x columns image; geometry and
rounding as mpr_rebuild: rows between slices are the ramp value truncated
toward zero, slice rows hold the slice's own byte. matrices=True runs the
image-matrix form of LineMPR instead (the stack copied into 8-bit image
matrices), which gives the same bytes.)doc");

  m.def(
      "beizier_mpr",
      [](const py::handle& slices, const py::handle& start, const py::handle& end, double dSpacing) {
        return RunListEntry(slices, start, end, dSpacing, ListEntry::kBeizierMPR);
      },
      py::arg("slices"), py::arg("start"), py::arg("end"), py::arg("spacing"),
      R"doc(beizier_mpr(slices, start, end, spacing) -> numpy.ndarray

The Bezier 8-bit reslice of a slice list (BeizierMPR), as mpr_rebuild with
style "bezier". Each column is drawn from the cubic Bezier chain whose
control points are its slice values (slice i at row i * step); the chain is
flattened into straight pieces between points rounded halves away from
zero, and its points are drawn in order over a column whose row 0 starts
as the first slice's byte (points outside the rows are dropped).
Arguments, units and geometry as line_mpr.)doc");

  // Unlike the 8-bit entries, spacing and pixel_size share one unit here, and only their ratio
  // sets the number of rows: 4 slices at spacing 2.0 and pixel size 0.5 give 3 * 2.0 / 0.5 + 1 =
  // 13 rows.
  m.def("line_mpr16", &LineMpr16, py::arg("slices"), py::arg("start"), py::arg("end"), py::arg("spacing"),
        py::arg("pixel_size"),
        R"doc(line_mpr16(slices, start, end, spacing, pixel_size) -> numpy.ndarray

The trilinear 16-bit reslice of an image-matrix stack (LineMPR16).

slices      int16 (read signed) or uint16 (read unsigned) array
            (slices, rows, columns), at least 4 slices.
start, end  (x, y) integer slice pixels on the slice.
spacing     distance between neighbouring slices (mm, or any unit).
pixel_size  distance between output rows, in the unit of spacing.

Returns rows x columns of the input's dtype: columns =
floor(|end - start|) + 1, rows = floor((n - 1) * spacing / pixel_size) + 1.
Column c samples start + c * (end - start) / columns (float steps, so the
last column falls one step short of end); row r sits at slice position
r * pixel_size / spacing (float steps). Each value is the trilinear sum of
the 8 neighbours in double from float weights, plus 0.5, truncated toward
zero and kept to its low 16 bits (no clamping); at the last column, row or
slice the missing neighbour repeats the pixel itself.
Raises ValueError for fewer than 4 slices, an end point off the slice, a
spacing or pixel size that is not positive and finite, or an output beyond
an int-sized buffer.)doc");

  // The last sample's own row is not part of the result: positions 0, 2 and 4 yield rows 0 to 3.
  m.def("parabola_fit", &ParabolaFit, py::arg("positions"), py::arg("values"),
        R"doc(parabola_fit(positions, values) -> numpy.ndarray

The kink-free parabola chain through samples (EquationRevert).

positions  1-D integers, rising strictly: the samples' rows.
values     1-D integers: the grey values, as many as positions.

The first parabola passes the first three samples; every later one passes
samples k and k + 1 with the slope of the one before at sample k. Returns
an int32 array (M, 2) of (row, value) for every row from positions[0] up to
positions[-1] - 1, each value round(a*x*x + b*x + c) with halves away from
zero, clamped to 0..255. Raises ValueError for fewer than 3 samples,
positions that do not rise, or a parabola over more than 2^24 rows (the
library would leave those rows out).)doc");
}
