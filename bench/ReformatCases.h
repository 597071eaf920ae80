// The reformat API's benchmark requests on a benchmark stack: (a) the
// straight path of the LineMPR16 line, (b) a smoothed 12-point arch of about
// the same length, (c) a 5 mm max slab on (a), (d) 100 cross-sections 40 mm
// wide along (b).
#pragma once

#include <vector>

#include "BenchStack.h"
#include "mpr/reformat/Reformat.h"

// How far the straight reformat is from LineMPR16 over the pixels both
// have. LineMPR16 adds 0.5 and truncates toward zero, which lifts a negative
// value by up to one more level than rounding half away from zero does.
struct tagLEGACY_AGREEMENT {
  bool bCompared = false;
  int nWorstNonNegative = 0;  // where LineMPR16's value is >= 0
  int nWorstNegative = 0;     // where it is < 0
};

class CReformatCases {
 public:
  explicit CReformatCases(const CBenchStack& stack);
  CReformatCases(const CReformatCases&) = delete;
  CReformatCases& operator=(const CReformatCases&) = delete;

  // Each call makes one request and returns its output bytes (0: refused).
  std::size_t Straight();
  std::size_t Curve();
  std::size_t Slab();
  std::size_t Cuts(int nThreads);
  // Cuts drawn on four threads kept from call to call (a Workers object).
  std::size_t KeptCuts();

  int SlabSamples() const;
  int CutCount() const { return m_nCuts; }
  tagLEGACY_AGREEMENT CompareWithLine16(const unsigned short* pLine16, int nWidth, int nHeight);

 private:
  std::size_t DrawCuts(const mpr::reformat::CrossSectionOptions& options);

  std::vector<const void*> m_slices;
  std::vector<double> m_positions;
  mpr::reformat::StackView m_view;
  mpr::reformat::Point2 m_line[2];
  std::vector<mpr::reformat::Point2> m_arch;
  mpr::reformat::SectionOptions m_straight;
  mpr::reformat::SectionOptions m_curve;
  mpr::reformat::SectionOptions m_slab;
  mpr::reformat::CrossSectionOptions m_cuts;
  int m_nCuts = 0;
  mpr::reformat::SectionResult m_section;
  mpr::reformat::CrossSectionResult m_crossSections;
  mpr::reformat::Workers m_workers{4};
};
