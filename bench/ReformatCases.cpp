/*
 * Prepares a fixed set of section requests from one benchmark stack, then runs them on demand, so
 * that a timed call contains the request and not its setup. The constructor fills the view, paths
 * and options; the request methods pass them to the library and report the size of the image it
 * wrote. Straight, Curve and Slab share one result object, so each overwrites the image of the one
 * before, and both kinds of cuts share another.
 */
#include "ReformatCases.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace rf = mpr::reformat;

CReformatCases::CReformatCases(const CBenchStack& stack) {
  const tagBENCH_CASE& c = stack.Case();
  for (int k = 0; k < c.nCount; ++k) {
    // Only the block pointers are stored here, not the pixels, so the stack has to outlive this
    // object.
    m_slices.push_back(stack.Blocks16()[k]);
    // Slices dSpacing apart in units where a pixel is 1 mm, as LineMPR16 sees them.
    m_positions.push_back(k * c.dSpacing);
  }
  m_view = rf::StackView::Slices(rf::PixelType::Int16, m_slices.data(), c.nWidth, c.nHeight, c.nCount, 1.0,
                                 1.0, m_positions.data());
  m_line[0] = {static_cast<double>(c.ptStart.x), static_cast<double>(c.ptStart.y)};
  m_line[1] = {static_cast<double>(c.ptEnd.x), static_cast<double>(c.ptEnd.y)};
  // LineMPR16's columns: |line| / (floor(|line|) + 1) apart from the start.
  const double dLength = std::hypot(m_line[1].x - m_line[0].x, m_line[1].y - m_line[0].y);
  // The step stays just below one pixel: a line of 643.82 gives 643.82 / 644 = 0.9997.
  m_straight.columnStep = dLength / (std::floor(dLength) + 1.0);
  m_straight.rowPitch = c.dPixelSize;
  // Copied after the step and pitch are set, so that the slab differs from the straight section
  // only in its thickness and mode.
  m_slab = m_straight;
  m_slab.slabThickness = 5.0;
  m_slab.slabMode = rf::SlabMode::Max;

  // An arch of 12 points on a half ellipse about as long as the line.
  const double dRadiusX = 0.40 * c.nWidth;
  const double dRadiusY = 0.40 * c.nHeight;
  for (int i = 0; i < 12; ++i) {
    const double a = 3.14159265358979 * i / 11.0;
    // The angle runs from 0 to pi with both ends included, so x goes from 0.1 to 0.9 of the width
    // and y stays between 0.3 and 0.7 of the height, inside the slice.
    m_arch.push_back({0.5 * c.nWidth - dRadiusX * std::cos(a), 0.7 * c.nHeight - dRadiusY * std::sin(a)});
  }
  m_curve.rowPitch = c.dPixelSize;
  std::vector<rf::Column> columns;
  rf::SamplePath({m_arch.data(), 12, rf::PathShape::Smooth}, 1.0, 1.0, std::nullopt, &columns);
  // Adding the first arc makes up for an equal gap after the last column: columns at 0.5 to 9.5
  // give a length of 10.
  const double dArch = columns.empty() ? 1.0 : columns.back().arc + columns.front().arc;
  m_cuts.section.rowPitch = c.dPixelSize;
  // Dividing by 99.5 rather than 99 keeps the quotient away from a whole number, so rounding
  // cannot change the count: floor(99.5) + 1 = 100.
  m_cuts.interval = dArch / 99.5;
  m_cuts.width = 40.0;
  m_nCuts = static_cast<int>(std::floor(dArch / m_cuts.interval)) + 1;
}

std::size_t CReformatCases::Straight() {
  return rf::Section(m_view, {m_line, 2}, m_straight, &m_section).ok() ? m_section.image.bytes.size() : 0;
}

std::size_t CReformatCases::Curve() {
  return rf::Section(m_view, {m_arch.data(), 12, rf::PathShape::Smooth}, m_curve, &m_section).ok()
             ? m_section.image.bytes.size()
             : 0;
}

std::size_t CReformatCases::Slab() {
  return rf::Section(m_view, {m_line, 2}, m_slab, &m_section).ok() ? m_section.image.bytes.size() : 0;
}

std::size_t CReformatCases::Cuts(int nThreads) {
  m_cuts.threads = nThreads;
  return DrawCuts(m_cuts);
}

std::size_t CReformatCases::KeptCuts() {
  // The copy keeps the workers out of m_cuts, so a later Cuts call does not pick them up; it also
  // carries the thread count of the last Cuts call.
  rf::CrossSectionOptions options = m_cuts;
  options.workers = &m_workers;
  return DrawCuts(options);
}

std::size_t CReformatCases::DrawCuts(const rf::CrossSectionOptions& options) {
  return rf::CrossSections(m_view, {m_arch.data(), 12, rf::PathShape::Smooth}, options, &m_crossSections).ok()
             ? m_crossSections.image.bytes.size()
             : 0;
}

int CReformatCases::SlabSamples() const {
  // With a step of 0.9997, 5 / 0.9997 is 5.001, which gives 5 + 1 = 6 samples.
  return static_cast<int>(std::floor(m_slab.slabThickness / *m_slab.columnStep)) + 1;
}

tagLEGACY_AGREEMENT CReformatCases::CompareWithLine16(const unsigned short* pLine16, int nWidth,
                                                      int nHeight) {
  tagLEGACY_AGREEMENT agreement;
  // Straight is run again because m_section may hold a curve or a slab. The new image may be
  // wider, and its extra columns are ignored, but the heights must match.
  if (Straight() == 0 || m_section.image.width < nWidth || m_section.image.height != nHeight) {
    return agreement;
  }
  agreement.bCompared = true;
  for (int r = 0; r < nHeight; ++r) {
    for (int col = 0; col < nWidth; ++col) {
      std::int16_t nNew;
      // Rows are as long as the new image's width, not nWidth; memcpy reads the sample from the
      // byte buffer without an alignment requirement.
      std::memcpy(
          &nNew,
          m_section.image.bytes.data() + 2 * (static_cast<std::size_t>(r) * m_section.image.width + col), 2);
      // LineMPR16 keeps the low 16 bits of a signed result.
      const int nOld = static_cast<std::int16_t>(pLine16[static_cast<std::size_t>(r) * nWidth + col]);
      // The sign of the old value picks the counter: old -3 against new -4 raises nWorstNegative
      // to at least 1.
      int& nWorst = nOld < 0 ? agreement.nWorstNegative : agreement.nWorstNonNegative;
      nWorst = std::max(nWorst, std::abs(nOld - nNew));
    }
  }
  return agreement;
}
