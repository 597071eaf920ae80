// The patient-space requests on the benchmark stack: (e) a double-oblique
// 512 x 512 plane at 0.5 mm, linear, on one thread, (f) the same on four
// kept threads, (g) a 10 mm max slab of it, and (h) a straightened reformat
// 60 mm wide along a smoothed 3-D centreline of about 200 mm, next to a
// plane of the same pixel count.
#pragma once

#include <cstdint>
#include <vector>

#include "BenchStack.h"
#include "mpr/reformat/Reformat.h"

class CPlaneCases {
 public:
  explicit CPlaneCases(const CBenchStack& stack);
  CPlaneCases(const CPlaneCases&) = delete;
  CPlaneCases& operator=(const CPlaneCases&) = delete;

  // Each call makes one request and returns its output bytes (0: refused).
  std::size_t Plane();
  std::size_t KeptPlane();
  std::size_t Slab();
  std::size_t Straightened();
  std::size_t SameCountPlane();

  // The plane of (e) and its output, for the comparison with VTK.
  const mpr::reformat::PlaneGrid& Grid() const { return m_plane; }
  const std::int16_t* PlanePixels();
  int SlabSamples() const;
  int StraightenedRows() const { return m_nStraightRows; }
  int StraightenedColumns() const { return m_nStraightColumns; }

 private:
  std::vector<const void*> m_slices;
  mpr::reformat::StackView m_view;
  mpr::reformat::PlaneGrid m_plane;
  mpr::reformat::PlaneGrid m_sameCount;
  mpr::reformat::PlaneOptions m_options;
  mpr::reformat::PlaneOptions m_slab;
  std::vector<mpr::reformat::Vec3> m_centreline;
  mpr::reformat::CurvedOptions m_curved;
  int m_nStraightRows = 0;
  int m_nStraightColumns = 0;
  mpr::reformat::PlaneResult m_result;
  mpr::reformat::CurvedResult m_curvedResult;
  mpr::reformat::Workers m_workers{4};
};
