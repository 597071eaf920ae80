// vtkImageReslice computing the plane of LineMPR16 on the same volume:
// linear interpolation, one thread, no SMP.
#pragma once

#include <memory>
#include <vector>

#include "BenchStack.h"

class CVtkReslice16 {
 public:
  explicit CVtkReslice16(const CBenchStack& stack);
  ~CVtkReslice16();
  CVtkReslice16(const CVtkReslice16&) = delete;
  CVtkReslice16& operator=(const CVtkReslice16&) = delete;

  // Re-executes the reslice (the pipeline would otherwise reuse its output).
  void Run();
  // The last output, nOutWidth x nOutHeight signed samples, row-major.
  const short* Output() const;
  // The same section with double output: the interpolated values before
  // vtkImageReslice rounds them to short.
  std::vector<double> Interpolated();
  int OutputWidth() const { return m_nOutWidth; }
  int OutputHeight() const { return m_nOutHeight; }

 private:
  struct CPipeline;
  std::unique_ptr<CPipeline> m_pPipeline;
  int m_nOutWidth;
  int m_nOutHeight;
};
