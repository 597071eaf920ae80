/*
 * Samples with VTK the same oblique plane that a PlaneGrid describes, from its own copy of the
 * stack's voxels. The constructor builds the pipeline and runs it once; Run() then repeats the
 * reslice on unchanged input, and Interpolated() switches the output to double for one run and
 * back again.
 */
#include "VtkPlane16.h"

#include <vtkImageData.h>
#include <vtkImageReslice.h>
#include <vtkNew.h>
#include <vtkSMPTools.h>

#include <cstring>

struct CVtkPlane16::CPipeline {
  vtkNew<vtkImageData> image;
  vtkNew<vtkImageReslice> reslice;
};

CVtkPlane16::CVtkPlane16(const CBenchStack& stack, const mpr::reformat::PlaneGrid& plane)
    : m_pPipeline(new CPipeline), m_nColumns(plane.columns), m_nRows(plane.rows) {
  const tagBENCH_CASE& c = stack.Case();
  // This setting holds for the whole process, not just for this object.
  vtkSMPTools::SetBackend("Sequential");
  // World space as the plane case sees the stack: pixels 1 mm apart,
  // slices dSpacing apart, pixel (0, 0) of the first slice at the origin.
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
  const mpr::reformat::Vec3 u = plane.u;
  const mpr::reformat::Vec3 v = plane.v;
  // The normal is u x v: (1, 0, 0) and (0, 1, 0) give (0, 0, 1).
  const mpr::reformat::Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const double s = plane.spacing.value_or(1.0);
  vtkImageReslice* pReslice = m_pPipeline->reslice;
  pReslice->SetInputData(pImage);
  pReslice->SetResliceAxesDirectionCosines(u.x, u.y, u.z, v.x, v.y, v.z, n.x, n.y, n.z);
  pReslice->SetResliceAxesOrigin(plane.center.x, plane.center.y, plane.center.z);
  pReslice->SetOutputDimensionality(2);
  pReslice->SetOutputSpacing(s, s, 1.0);
  // Output positions count from the plane's centre, so the first pixel lies half the extent before
  // it: 512 columns at 0.5 mm start at -0.5 * 511 * 0.5 = -127.75.
  pReslice->SetOutputOrigin(-0.5 * (plane.columns - 1) * s, -0.5 * (plane.rows - 1) * s, 0.0);
  pReslice->SetOutputExtent(0, plane.columns - 1, 0, plane.rows - 1, 0, 0);
  pReslice->SetInterpolationModeToLinear();
  pReslice->SetNumberOfThreads(1);
  pReslice->SetEnableSMP(false);
  Run();
}

CVtkPlane16::~CVtkPlane16() = default;

void CVtkPlane16::Run() {
  // Update() alone would find the output current and do no work.
  m_pPipeline->reslice->Modified();
  m_pPipeline->reslice->Update();
}

std::vector<double> CVtkPlane16::Interpolated() {
  vtkImageReslice* pReslice = m_pPipeline->reslice;
  pReslice->SetOutputScalarType(VTK_DOUBLE);
  Run();
  const double* pValues = static_cast<const double*>(pReslice->GetOutput()->GetScalarPointer());
  // Copied before the next Run(), which replaces the double output.
  std::vector<double> vValues(pValues, pValues + static_cast<std::size_t>(m_nColumns) * m_nRows);
  // Back to short, so that later runs do the same work as before.
  pReslice->SetOutputScalarType(VTK_SHORT);
  Run();
  return vValues;
}
