#include <cstddef>
#include <new>

#include "Diagnostics.h"
#include "MPRAPI.h"
#include "MprInternal.h"

// The products below are formed left to right as written and squares as
// double(x) * double(x): the coefficients are defined to the bit by that order,
// and an int square would overflow beyond 46340.

void CMPR::SettleEquation3Pt(int* pX, int* pY, double* pA, double* pB, double* pC) {
  // Nothing to read or nowhere to write: no result, so no message either.
  if (pX == nullptr || pY == nullptr || pA == nullptr || pB == nullptr || pC == nullptr) {
    return;
  }
  const double x1 = pX[0], x2 = pX[1], x3 = pX[2];
  const double y1 = pY[0], y2 = pY[1], y3 = pY[2];
  const double dx12 = x1 - x2;
  const double dx23 = x2 - x3;
  const double dy12 = y1 - y2;
  const double dy23 = y2 - y3;
  const double s12 = x1 * x1 - x2 * x2;
  const double s23 = x2 * x2 - x3 * x3;
  // (x1 - x2)(x2 - x3)(x1 - x3): exactly 0 whenever two positions are equal,
  // since the two products then cancel exactly.
  const double D = dx23 * s12 - dx12 * s23;
  if (D == 0) {
    // "求a值错误" (error in finding a), in GBK.
    AfxMessageBox("\xC7\xF3\x61\xD6\xB5\xB4\xED\xCE\xF3", MB_OK);
    return;
  }
  const double a = (dy12 * dx23 - dy23 * dx12) / D;
  // The denominator is -D, formed from the same two products.
  const double b = (dy12 * s23 - dy23 * s12) / (dx12 * s23 - dx23 * s12);
  const double c = (y1 - a * (x1 * x1)) - b * x1;
  *pA = a;
  *pB = b;
  *pC = c;
}

void CMPR::SettleEquation2PtAndTangent(int* pX, int* pY, double dPrevA, double dPrevB, double* pA, double* pB,
                                       double* pC) {
  if (pX == nullptr || pY == nullptr || pA == nullptr || pB == nullptr || pC == nullptr) {
    return;
  }
  const double x1 = pX[0], x2 = pX[1];
  const double y1 = pY[0], y2 = pY[1];
  const double dx = x1 - x2;
  const double dy = y1 - y2;
  // -(x1 - x2)^2, exactly 0 when the positions are equal.
  const double D = (x1 * x1 - x2 * x2) - 2 * x1 * dx;
  if (D == 0) {
    // "方程2求a错误" (equation 2: error in finding a), in GBK.
    AfxMessageBox("\xB7\xBD\xB3\xCC\x32\xC7\xF3\x61\xB4\xED\xCE\xF3", MB_OK);
    return;
  }
  const double a = (dy - 2 * dPrevA * x1 * dx - dPrevB * dx) / D;
  // The new slope at x1, 2*a*x1 + b, equals the previous one, 2*ap*x1 + bp.
  const double b = (2 * dPrevA * x1 + dPrevB) - 2 * a * x1;
  const double c = (y1 - a * (x1 * x1)) - b * x1;
  *pA = a;
  *pB = b;
  *pC = c;
}

namespace {
// The most rows one evaluation appends, as the Bezier chain draws at most 2^24
// steps per piece. A fitted column never comes near it; a range of billions of
// rows (a caller's range across the int range, or samples millions of rows
// apart) would fill gigabytes with points.
constexpr long long kMaxEvaluatedRows = 1LL << 24;

// The rows AddPtClrToAllLst appends for the range [nFrom, nTo).
long long EvaluatedRows(int nFrom, int nTo) {
  const long long nRows = static_cast<long long>(nTo) - nFrom;
  return nRows > 0 && nRows <= kMaxEvaluatedRows ? nRows : 0;
}

// AddPtClrToAllLst's points, appended to ptList.
void AppendParabola(CList<CPoint, CPoint&>& ptList, double dA, double dB, double dC, int nFrom, int nTo) {
  const long long nRows = static_cast<long long>(nTo) - nFrom;
  MPR_ASSERT(nRows > 0 && nRows <= kMaxEvaluatedRows);
  if (nRows > kMaxEvaluatedRows) {
    return;
  }
  for (int x = nFrom; x < nTo; ++x) {
    const double dX = x;
    // ((a*x)*x + b*x) + c, then halves away from zero.
    int nValue = Round((dA * dX * dX + dB * dX) + dC);
    if (nValue > 255) {
      nValue = 255;
    } else if (nValue < 0) {
      nValue = 0;
    }
    CPoint pt(x, nValue);
    ptList.AddTail(pt);
  }
}
}  // namespace

void CMPR::AddPtClrToAllLst(double dA, double dB, double dC, int nFrom, int nTo) {
  // The points go to the list only once all of them are made.
  try {
    CList<CPoint, CPoint&> ptNew(10);
    AppendParabola(ptNew, dA, dB, dC, nFrom, nTo);
    m_AllPtClrLst.SpliceTail(ptNew);
  } catch (const std::bad_alloc&) {
  }
}

void CMPR::EquationRevert() {
  const int nSamples = GetColorSampleCount();
  if (nSamples < 3) {
    return;
  }
  // The rows every parabola will append, counted before any is solved: a
  // call beyond the bound appends nothing and shows nothing.
  long long nTotal = EvaluatedRows(m_ColorSampleLst[0].ptPos.y, m_ColorSampleLst[2].ptPos.y);
  for (int k = 2; k <= nSamples - 2; ++k) {
    nTotal += EvaluatedRows(m_ColorSampleLst[static_cast<std::size_t>(k)].ptPos.y,
                            m_ColorSampleLst[static_cast<std::size_t>(k) + 1].ptPos.y);
  }
  if (nTotal > mpr::kMaxAppendedPoints) {
    return;
  }
  // y: row positions, c: grey values of the current piece.
  int y[3];
  int c[3];
  // Zero, so that a piece whose solve failed is the zero parabola over its
  // range and hands a slope of 0 on, instead of whatever the stack held.
  double a1 = 0, b1 = 0, c1 = 0;
  double a2 = 0, b2 = 0, c2 = 0;

  try {
    CList<CPoint, CPoint&> ptNew(10);
    for (int i = 0; i < 3; ++i) {
      y[i] = m_ColorSampleLst[static_cast<std::size_t>(i)].ptPos.y;
      c[i] = m_ColorSampleLst[static_cast<std::size_t>(i)].nColor;
    }
    // The first parabola spans the first two gaps.
    SettleEquation3Pt(y, c, &a1, &b1, &c1);
    AppendParabola(ptNew, a1, b1, c1, y[0], y[2]);

    // Each further parabola joins the previous one with its slope.
    for (int k = 2; k <= nSamples - 2; ++k) {
      const tagPT_COLOR& ptFrom = m_ColorSampleLst[static_cast<std::size_t>(k)];
      const tagPT_COLOR& ptTo = m_ColorSampleLst[static_cast<std::size_t>(k) + 1];
      y[0] = ptFrom.ptPos.y;
      y[1] = ptTo.ptPos.y;
      c[0] = ptFrom.nColor;
      c[1] = ptTo.nColor;
      SettleEquation2PtAndTangent(y, c, a1, b1, &a2, &b2, &c2);
      AppendParabola(ptNew, a2, b2, c2, y[0], y[1]);
      a1 = a2;
      b1 = b2;
    }
    m_AllPtClrLst.SpliceTail(ptNew);
  } catch (const std::bad_alloc&) {
  }
}

void CMPR::ClearAllPtClr() { m_AllPtClrLst.RemoveAll(); }
