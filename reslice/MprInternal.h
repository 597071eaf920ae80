// Helpers shared by the reslice members across the library's folders; none of
// this is exported.
#pragma once

#include <cstddef>
#include <memory>

#include "MPRAPI.h"
#include "TrackingNew.h"

// Results are defined to the bit. On 32-bit x86 the x87 unit keeps
// intermediates in extended precision and changes them (the parabola fit
// differs in its last bits), so the library is only built for SSE2 arithmetic,
// as the build files ask: -msse2 -mfpmath=sse, or /arch:SSE2 with MSVC.
#if defined(__i386__) && !defined(__SSE2_MATH__)
#error "libmpr needs SSE2 floating point on 32-bit x86: compile with -msse2 -mfpmath=sse"
#elif defined(_MSC_VER) && defined(_M_IX86) && (!defined(_M_IX86_FP) || _M_IX86_FP < 2)
#error "libmpr needs SSE2 floating point on 32-bit x86: compile with /arch:SSE2"
#endif

namespace mpr {

// Every allocation of the library is recorded under the name of the file that
// declares CMPR, wherever the code that makes it lives.
constexpr const char kTrackedFile[] = "MPRAPI.cpp";

}  // namespace mpr

#define MPR_NEW new (mpr::kTrackedFile, __LINE__)
#define MPR_ASSERT(f) ASSERT_IN_FILE(f, mpr::kTrackedFile)

namespace mpr {

// A working array of one call from the tracking allocator, released when the
// holder leaves scope, so that a later allocation that throws leaks nothing.
// Elements are default-initialised (left unset for plain types).
template <class TYPE>
class CWorkArray {
 public:
  explicit CWorkArray(std::size_t nCount) : m_pData(MPR_NEW TYPE[nCount > 0 ? nCount : 1]) {}
  ~CWorkArray() { delete[] m_pData; }
  CWorkArray(const CWorkArray&) = delete;
  CWorkArray& operator=(const CWorkArray&) = delete;

  TYPE* Get() const { return m_pData; }

 private:
  TYPE* m_pData;
};

// The most points one EquationRevert or BrizerRevert call appends (for
// BrizerRevert, its paths count as one point each too). Pieces are bounded
// one by one (2^24 rows or raster steps); a list of pieces each just inside
// that bound would otherwise reach billions of points.
constexpr long long kMaxAppendedPoints = 1LL << 26;

// The CLine paths one call makes for m_AllLineLst, held apart until the call
// has made them all and then moved to the tail of the list at once; the ones
// a call leaves here (it ran out of memory) are deleted with the holder.
class CNewLines {
 public:
  CNewLines() : m_Lines(10) {}
  ~CNewLines() {
    POSITION pos = m_Lines.GetHeadPosition();
    while (pos != nullptr) {
      delete m_Lines.GetNext(pos);
    }
  }
  CNewLines(const CNewLines&) = delete;
  CNewLines& operator=(const CNewLines&) = delete;

  // Appends CreateLine(ptFrom, ptTo).
  void Add(CPoint ptFrom, CPoint ptTo) {
    std::unique_ptr<CLine> pLine(MPR_NEW CLine);
    pLine->CreateLine(ptFrom, ptTo);
    m_Lines.AddTail(pLine.get());
    // The list owns it now.
    static_cast<void>(pLine.release());
  }
  void MoveTo(CList<CLine*, CLine*>& lines) noexcept { lines.SpliceTail(m_Lines); }

 private:
  CList<CLine*, CLine*> m_Lines;
};

}  // namespace mpr
