// libmpr: reformatted section images of a stack of parallel slices.
//
// A viewer creates one CMPR per thread and calls its members. Coordinates are
// slice pixels: x the column, y the row. Pixel blocks are row-major with a row
// stride of the slice width. Buffers a member returns are new[] arrays owned by
// the caller, except LineMPR16's result, which the object keeps.
//
// Units. ptStart, ptEnd: slice pixels. nWidth, nHeight: pixels of a slice
// (nWidth is also the row stride). nCount: slices. dSpacing: the distance
// between neighbouring slices in a unit of the caller's choice; the 8-bit
// reslices put their output rows MPR_ROW_PITCH of that unit apart, LineMPR16
// dPixelSize of it.
//
// What no entry can check. The list forms (MPRRebuild, LineMPR, BeizierMPR,
// GetSectionLine with a CPtrList) receive pointers without sizes: every
// element up to the nCount-th must be null or point to a whole slice. The
// list forms of LineMPR, BeizierMPR and GetSectionLine take no slice height,
// so they cannot refuse a line or path that runs below the slice's last row:
// both end points must have y < the slice height, or they read past the
// slice; GetSectionLine's path points likewise. MPRRebuild takes the height
// and refuses such lines. The matrix forms check positions against each
// matrix's own size, and LineMPR16 against nWidth x nHeight.
//
// 8-bit row geometry (MPRRebuild, both LineMPR, BeizierMPR). m_nHeight =
// floor((nCount - 1) * dSpacing / MPR_ROW_PITCH) + 1, but every slice interval
// gets the same whole number of rows, nRowStep = m_nHeight / (nCount - 1)
// truncated: slice i is row i * nRowStep, and the rows after the last slice's
// row stay 0 (when nCount - 1 divides m_nHeight the last slice's row is
// m_nHeight itself, outside the image). A viewer that shows true proportions
// keeps the content rows, min(m_nHeight, (nCount - 1) * nRowStep + 1), and
// draws each dSpacing / nRowStep tall. Column c is the path point
// Round(ptStart + (ptEnd - ptStart) * c / (m_nWidth - 1)) (ptStart alone when
// m_nWidth is 1): both end points are columns, |ptEnd - ptStart| /
// (m_nWidth - 1) pixels apart.
//
// LineMPR16 geometry. Column c samples ptStart + c * (ptEnd - ptStart) /
// m_nWidth, so the last column falls one column step short of ptEnd; row r
// lies r * dPixelSize past the first slice, m_nHeight = floor((N - 1) *
// dSpacing / dPixelSize) + 1 for N matrices, and every row is interpolated.
//
// B_Beizier does not pass through the slice values: the column's slice values
// are the control points of a chain of cubic Bezier pieces, a smoothing
// curve, so a slice's own row generally holds another value than the slice
// (four slices 0, 120, 40, 160 at dSpacing 2 get 14, 69, 95, 160 on their
// rows); the values stay within the range of the column's slice values.
// B_Line puts each slice's value on its row, where that row is inside the
// image.
//
// Every member either finishes or refuses, and no exception leaves one. A
// refusal (a null result, or for the void members nothing done) changes no
// member and no list, also when memory runs out partway: the members that
// allocate make everything first and only then replace what the object held.
#pragma once

#include <vector>

#include "List.h"
#include "MprExport.h"
#include "Point.h"
#include "PtrList.h"
#include "line.h"

class MetaMatrix;
template <class TYPE>
class Array;

// The fixed distance between output rows of the 8-bit reslices (MPRRebuild,
// both LineMPR and BeizierMPR), in the unit of dSpacing: slice i lands on
// row floor(i * dSpacing / MPR_ROW_PITCH). It is the dPixelSize those
// reslices hand to SetWH.
constexpr double MPR_ROW_PITCH = 0.60546875;

// Interpolation between slice rows for MPRRebuild. The underlying type is
// fixed so that every int is a value of the type: MPRRebuild refuses the
// styles it does not know instead of reading a value the type cannot hold.
enum B_Style : int { B_Line = 0, B_Beizier = 1 };

// One curve sample: ptPos.x the output column, ptPos.y the position along the
// stack in output rows, nColor the grey value.
struct tagPT_COLOR {
  CPoint ptPos;
  int nColor;
};

// One slice interval of one column in the linear reslice.
struct tagLINE_SLOPE {
  int nBase;      // upper slice's grey value
  int nStartRow;  // output row of the upper slice
  double dSlope;  // grey-value change per output row
};

// Element of m_LineLst, a list kept for callers; the library never fills it.
struct tagLINE_ITEM {
  CPoint ptStart;
  CPoint ptEnd;
};

class MPR_API CMPR {
 public:
  CMPR();
  ~CMPR();

  // The object owns its lists, path and 16-bit buffer; a copy would free them twice.
  CMPR(const CMPR&) = delete;
  CMPR& operator=(const CMPR&) = delete;

  // The 8-bit reslice of a CPtrList stack: checks the request, then runs the
  // linear (B_Line) or Bezier (B_Beizier) fill. Returns a new
  // m_nWidth x m_nHeight image, or null (changing no member) when the request
  // is rejected: nCount < 2, a non-positive or non-finite dSpacing, a null
  // list, an end point outside [0, nWidth) x [0, nHeight), a row step of 0,
  // an output too large for an int-sized buffer, an unknown style, or too
  // little memory. Besides the image, the work takes one nCount x m_nWidth
  // section block, and B_Beizier the nCount samples it leaves in
  // m_ColorSampleLst (12 bytes each): slices the list does not hold count
  // in full, as zero slices.
  unsigned char* MPRRebuild(CPoint ptStart, CPoint ptEnd, int nCount, double dSpacing, CPtrList* pSliceLst,
                            int nWidth, int nHeight, B_Style nStyle);

  // Output size: m_nWidth = floor(|ptEnd - ptStart|) + 1,
  // m_nHeight = floor((nCount - 1) * dSpacing / dPixelSize) + 1. A size that
  // cannot be represented leaves that member -1.
  void SetWH(CPoint ptStart, CPoint ptEnd, int nCount, double dSpacing, double dPixelSize);

  // Samples slice r of pSliceLst at path point c of m_pLine into element
  // r * m_nWidth + c of a new nCount x m_nWidth block (unset columns read
  // pixel (0, 0); missing slices stay 0). ptStart and ptEnd are not read.
  // Returns null, allocating nothing, when m_pLine is null, holds more than
  // m_nWidth points or a point with x outside [0, nWidth) or y < 0, or when
  // m_nWidth < 1, or when memory runs out.
  unsigned char* GetSectionLine(CPoint ptStart, CPoint ptEnd, int nCount, CPtrList* pSliceLst, int nWidth);

  // Linear reslice of a CPtrList stack at the fixed row pitch 0.60546875 (in
  // the unit of dSpacing). Sets m_nWidth, m_nHeight and the section path from
  // ptStart to ptEnd. Returns a new image, or null (changing no member) for
  // nCount < 2, a row step of 0, a null list, an end point outside the slice
  // width or above row 0, an output too large for an int-sized buffer, or too
  // little memory.
  unsigned char* LineMPR(CPoint ptStart, CPoint ptEnd, int nCount, double dSpacing, CPtrList* pSliceLst,
                         int nWidth);

  // Bezier reslice of a CPtrList stack; same geometry, section path and
  // refusals as LineMPR. Column j is drawn from the Bezier chain of its slice
  // values (slice i at row i * row step): row 0 starts with the first slice's
  // byte, chain points overwrite in path order, and points outside the image
  // rows are dropped. Leaves the last column's samples in m_ColorSampleLst and
  // m_AllLineLst empty (paths already in it are drawn into column 0).
  unsigned char* BeizierMPR(CPoint ptStart, CPoint ptEnd, int nCount, double dSpacing, CPtrList* pSliceLst,
                            int nWidth);

  // Matrix-stack counterparts of GetSectionLine: one row per matrix, 8-bit or
  // 16-bit samples copied unchanged; a null matrix leaves its row 0. Null,
  // allocating nothing, for a null array or path, m_nWidth < 1, a path longer
  // than m_nWidth, a point with x outside [0, nWidth) or y < 0 or outside a
  // matrix's own size, a matrix with fewer bits than the read, or too little
  // memory.
  unsigned char* GetSectionLine(CPoint ptStart, CPoint ptEnd, int nWidth, Array<MetaMatrix*>* pMatrixArray);
  unsigned short* GetSectionLine16(CPoint ptStart, CPoint ptEnd, int nWidth,
                                   Array<MetaMatrix*>* pMatrixArray);

  // Linear reslice of an 8-bit matrix stack; as the list form otherwise, and
  // also null (changing no member) for a null array or a line that leaves a
  // matrix.
  unsigned char* LineMPR(CPoint ptStart, CPoint ptEnd, double dSpacing, int nWidth,
                         Array<MetaMatrix*>* pMatrixArray);

  // Trilinear reslice of a 16-bit matrix stack (at least four matrices of
  // nWidth x nHeight), dPixelSize apart across the stack. The result is kept
  // in m_pBuffer16 until the next accepted call; null when rejected, leaving
  // the previous result and sizes in place. Fewer than four matrices are
  // reported through _error; silently rejected are a null array, an end point
  // off the slice, a spacing or pitch that is not finite and positive, a null,
  // differently sized or not 16-bit matrix, an output too large for an
  // int-sized buffer, and too little memory (a tiny pitch makes billions of
  // rows: the result takes 2 bytes a pixel and the fill 12 bytes a row more).
  // The new result is made in full before the previous one is released, so
  // for the length of a call both are held.
  unsigned short* LineMPR16(CPoint ptStart, CPoint ptEnd, double dSpacing, double dPixelSize, int nWidth,
                            int nHeight, Array<MetaMatrix*>* pMatrixArray);

  // Sample list of the curve interpolations. AddSimplePoint adds nothing, and
  // GetColorSampleLst returns an empty copy, when memory runs out.
  void AddSimplePoint(tagPT_COLOR ptColor);
  int GetColorSampleCount();
  std::vector<tagPT_COLOR> GetColorSampleLst();
  void ClearSampleLst();

  // Mends the sample list to 3k + 1 samples with copies of the last one and
  // flattens each cubic piece of four samples (ptPos.y, nColor) with Beizier.
  // One call appends at most 2^26 entries, counting each path and each of
  // its points: a call that would append more (pieces each within Beizier's
  // bound, but millions of rows apart all together) appends nothing and
  // leaves the list unmended, as does one that runs out of memory.
  void BrizerRevert();
  // Appends the flat parts of the cubic P0..P3 to m_AllLineLst as CLine
  // paths between rounded curve points, in curve order. Pieces that halving
  // cannot flatten end too: points within one unit of P0 make one part, a
  // non-finite coordinate draws nothing, halving stops at depth 16, and a part
  // with an end outside the int range is left out. A piece whose control
  // polygon takes more than 2^24 steps of max(|dx|, |dy|) draws nothing, which
  // bounds the points of one piece to about that many. Appends nothing when
  // memory runs out.
  void Beizier(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3);

  // Kink-free parabola chains y = a*x^2 + b*x + c through the sample list, into
  // m_AllPtClrLst. The solvers read three (two) positions pX and grey values
  // pY; on equal positions they show a message box and leave the outputs. A
  // null pointer among the arguments gives nothing: no output is written and
  // no message shown.
  void SettleEquation3Pt(int* pX, int* pY, double* pA, double* pB, double* pC);
  // Through (pX[0], pY[0]) and (pX[1], pY[1]) with the slope of the parabola
  // (dPrevA, dPrevB) at pX[0].
  void SettleEquation2PtAndTangent(int* pX, int* pY, double dPrevA, double dPrevB, double* pA, double* pB,
                                   double* pC);
  // Appends (x, value) for x in [nFrom, nTo), rounded and clamped to 0..255;
  // a range that does not run forward, or runs over more than 2^24 rows,
  // appends nothing (a failed check in debug builds), as does a call that
  // runs out of memory.
  void AddPtClrToAllLst(double dA, double dB, double dC, int nFrom, int nTo);
  // Fits the chain through every sample (at least three, rising positions)
  // and appends each row from the first sample's up to the last one's; each
  // parabola is evaluated by AddPtClrToAllLst, with its limits. One call
  // appends at most 2^26 points: a call that would append more appends
  // nothing and solves nothing (so shows no message), and one that runs out
  // of memory appends nothing.
  void EquationRevert();
  void ClearAllPtClr();

  // Deletes every CLine of m_AllLineLst and empties it.
  void ClearAllLine();
  void ClearLineLst();

  // The output size of the last accepted call that sets them (or SetWH, or
  // the caller). They may not describe a buffer the caller still holds: a
  // later accepted call sets them anew, while a refused one leaves them, and
  // m_pBuffer16, as they were. After LineMPR16 and then an 8-bit reslice they
  // describe the 8-bit image, not m_pBuffer16: keep the sizes with a buffer.
  int m_nWidth;
  int m_nHeight;
  unsigned short* m_pBuffer16;
  CLine* m_pLine;
  std::vector<tagPT_COLOR> m_ColorSampleLst;
  CList<tagLINE_ITEM, tagLINE_ITEM&> m_LineLst;
  CList<CLine*, CLine*> m_AllLineLst;
  CList<CPoint, CPoint&> m_AllPtClrLst;
};

// Module services.
MPR_API int GetSoftwareVersion();
MPR_API const char* GetSoftwareVersionString();
// Logging hooks: they accept any arguments, a null text included, and do nothing.
MPR_API void _debug(const char* lpszText, ...);    // NOLINT(bugprone-reserved-identifier)
MPR_API void _fdebug(const char* lpszText);        // NOLINT(bugprone-reserved-identifier)
MPR_API void _info(const char* lpszText, ...);     // NOLINT(bugprone-reserved-identifier)
MPR_API void _warning(const char* lpszText, ...);  // NOLINT(bugprone-reserved-identifier)
MPR_API void _error(const char* lpszText, ...);    // NOLINT(bugprone-reserved-identifier)
MPR_API void _fatal(const char* lpszText, ...);    // NOLINT(bugprone-reserved-identifier)
