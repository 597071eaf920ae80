// vtkImageReslice on the plane of the patient-space case (e): the same
// reslice axes, linear, one thread, no SMP.
#pragma once

#include <memory>
#include <vector>

#include "BenchStack.h"
#include "mpr/reformat/Plane.h"

class CVtkPlane16 {
 public:
  CVtkPlane16(const CBenchStack& stack, const mpr::reformat::PlaneGrid& plane);
  ~CVtkPlane16();
  CVtkPlane16(const CVtkPlane16&) = delete;
  CVtkPlane16& operator=(const CVtkPlane16&) = delete;

  void Run();
  // The plane's values before VTK rounds them to short, row-major.
  std::vector<double> Interpolated();

 private:
  struct CPipeline;
  std::unique_ptr<CPipeline> m_pPipeline;
  int m_nColumns;
  int m_nRows;
};
