// A series seen by the reformat API (the mpr::series_reformat part): a
// StackView over its slices' stored values, borrowed rather than copied,
// with the slices' real positions along the normal, and the way back from a
// reformat result to patient coordinates and to grey.
#pragma once

#include <cstdint>
#include <vector>

#include <mpr/reformat/Reformat.h>
#include <mpr/series/Series.h>
#include <mpr/series/Windowing.h>

namespace mpr::series {

class SeriesStack {
 public:
  // Borrows series, which must outlive the stack and stay unchanged. Its
  // slices must each hold width x height pixels (AssembleSlices sees to it).
  explicit SeriesStack(const Series& series);

  // The view points into the series and into this object: a copy would
  // point into the original.
  SeriesStack(const SeriesStack&) = delete;
  SeriesStack& operator=(const SeriesStack&) = delete;

  const reformat::StackView& View() const { return view_; }

  // Slice positions along the normal, mm, strictly increasing: the patient
  // positions projected on the first slice's normal, or k times the
  // spacing where the slices have no usable position (then HasPatientFrame
  // is false).
  const std::vector<double>& Positions() const { return positions_; }

  // Whether the slices name where they lie in the patient, so that a
  // result can be placed there (PatientPoint).
  bool HasPatientFrame() const { return has_frame_; }

  // Whether head-up rows start at the last slice (see HeadUpIsLastSlice).
  bool HeadUpIsLast() const { return head_up_is_last_; }

  // Slices with rescales of their own are sampled in rescaled units as
  // Float32; otherwise the view holds the stored values (Int16 or UInt16),
  // to be read with the layout's slope and intercept.
  bool IsRescaled() const { return rescaled_values_; }

  // The darkest value of the stack in the view's units: samples off the
  // stack take it, as air around a patient looks.
  double Fill() const { return fill_; }

  // The patient point (LPS, mm) of slice pixel (x, y) at z mm along the
  // normal, in the middle slice's frame. Meaningful only with a patient frame.
  void PatientPoint(double x, double y, double z, double point[3]) const;

  // The unit normal the positions run along, in the patient frame.
  const double* Normal() const { return normal_; }

 private:
  const Series& series_;
  std::vector<std::vector<float>> rescaled_;
  std::vector<const void*> slices_;
  std::vector<double> positions_;
  double normal_[3] = {0.0, 0.0, 0.0};
  bool has_frame_ = false;
  bool head_up_is_last_ = false;
  bool rescaled_values_ = false;
  double fill_ = 0.0;
  reformat::StackView view_;
};

// The slices' positions along the normal as SeriesStack::Positions gives
// them (without building the view): normal gets the unit normal (zeros
// where there is none) and *hasFrame whether the positions are the
// patient's.
std::vector<double> SlicePositions(const Series& series, double normal[3], bool* hasFrame);

// Whether head-up rows of a stack whose slices lie along normal (the
// cross product of a slice's row and column directions) start at the last
// slice: where the normal's dominant axis is head-foot (|z| the largest
// component, an axial stack however tilted) and it points to the head. A
// sagittal or coronal stack keeps its stored order, so that a tilt of a few
// degrees, which gives the normal a small head-foot part, never turns the
// rows round.
bool HeadUpIsLastSlice(const double normal[3]);

// Whether positions lie evenly, each within kSpacingTolerance of the mean
// spacing off the even grid from the first to the last, as the modes that
// count slices need.
bool IsEvenlySpaced(const std::vector<double>& positions);

// Layer layer of a reformat result of the stack windowed to grey bytes
// (image.width x image.height of them), with invert turning the grey scale
// round as MONOCHROME1 asks. Integer results are read as stored values with
// slope and intercept; Float32 results are taken as rescaled already.
void WindowLayer(const reformat::Image& image, int layer, double slope, double intercept,
                 const Window& window, bool invert, std::uint8_t* out);

}  // namespace mpr::series
