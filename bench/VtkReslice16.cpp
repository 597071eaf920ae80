#include "VtkReslice16.h"

#include <vtkImageData.h>
#include <vtkImageReslice.h>
#include <vtkNew.h>
#include <vtkSMPTools.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "MPRAPI.h"

struct CVtkReslice16::CPipeline {
  vtkNew<vtkImageData> image;
  vtkNew<vtkImageReslice> reslice;
};

CVtkReslice16::CVtkReslice16(const CBenchStack& stack) : m_pPipeline(new CPipeline) {
  const tagBENCH_CASE& c = stack.Case();
  // One thread: the library starts none, so the comparison is sequential too.
  vtkSMPTools::SetBackend("Sequential");

  // Index space of the volume is slice pixels and, across the stack, the
  // slice spacing, as LineMPR16 sees it.
  vtkImageData* pImage = m_pPipeline->image;
  pImage->SetDimensions(c.nWidth, c.nHeight, c.nCount);
  pImage->SetSpacing(1.0, 1.0, c.dSpacing);
  pImage->SetOrigin(0.0, 0.0, 0.0);
  pImage->AllocateScalars(VTK_SHORT, 1);
  const std::size_t nSliceBytes = static_cast<std::size_t>(c.nWidth) * c.nHeight * sizeof(short);
  char* pVoxels = static_cast<char*>(pImage->GetScalarPointer());
  for (int k = 0; k < c.nCount; ++k) {
    std::memcpy(pVoxels + nSliceBytes * k, stack.Blocks16()[k], nSliceBytes);
  }

  CMPR mpr;
  mpr.SetWH(c.ptStart, c.ptEnd, c.nCount, c.dSpacing, c.dPixelSize);
  m_nOutWidth = mpr.m_nWidth;
  m_nOutHeight = mpr.m_nHeight;

  // Output x runs along the line in steps of its length / m_nWidth, output y
  // across the stack at the row pitch; the plane starts at ptStart on the
  // first slice.
  const double dStepX = static_cast<double>(c.ptEnd.x - c.ptStart.x) / m_nOutWidth;
  const double dStepY = static_cast<double>(c.ptEnd.y - c.ptStart.y) / m_nOutWidth;
  const double dStep = std::sqrt(dStepX * dStepX + dStepY * dStepY);
  const double ux = dStepX / dStep;
  const double uy = dStepY / dStep;
  vtkImageReslice* pReslice = m_pPipeline->reslice;
  pReslice->SetInputData(pImage);
  pReslice->SetResliceAxesDirectionCosines(ux, uy, 0.0, 0.0, 0.0, 1.0, uy, -ux, 0.0);
  pReslice->SetResliceAxesOrigin(c.ptStart.x, c.ptStart.y, 0.0);
  pReslice->SetOutputDimensionality(2);
  pReslice->SetOutputSpacing(dStep, c.dPixelSize, 1.0);
  pReslice->SetOutputOrigin(0.0, 0.0, 0.0);
  pReslice->SetOutputExtent(0, m_nOutWidth - 1, 0, m_nOutHeight - 1, 0, 0);
  pReslice->SetInterpolationModeToLinear();
  pReslice->SetNumberOfThreads(1);
  pReslice->SetEnableSMP(false);
  Run();
  if (pReslice->GetOutput()->GetScalarType() != VTK_SHORT) {
    throw std::runtime_error("vtkImageReslice did not keep the short scalar type");
  }
}

CVtkReslice16::~CVtkReslice16() = default;

void CVtkReslice16::Run() {
  m_pPipeline->reslice->Modified();
  m_pPipeline->reslice->Update();
}

std::vector<double> CVtkReslice16::Interpolated() {
  vtkImageReslice* pReslice = m_pPipeline->reslice;
  pReslice->SetOutputScalarType(VTK_DOUBLE);
  Run();
  const double* pValues = static_cast<const double*>(pReslice->GetOutput()->GetScalarPointer());
  std::vector<double> vValues(pValues, pValues + static_cast<std::size_t>(m_nOutWidth) * m_nOutHeight);
  pReslice->SetOutputScalarType(VTK_SHORT);
  Run();
  return vValues;
}

const short* CVtkReslice16::Output() const {
  return static_cast<const short*>(m_pPipeline->reslice->GetOutput()->GetScalarPointer());
}
