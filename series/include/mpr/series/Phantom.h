// The built-in series: a head of ellipsoids in CT numbers, so that a section
// can be shown with no data at hand.
#pragma once

#include <vector>

#include <mpr/series/Slice.h>

namespace mpr::series {

// Size and sampling of the phantom. The defaults make 320 x 320 pixels of
// 0.75 mm and 100 axial slices 2.25 mm apart (a 240 mm field of view, 223 mm
// from the first slice to the last).
struct PhantomShape {
  int size = 320;
  int slices = 100;
  double pixelMm = 0.75;
  double sliceMm = 2.25;
};

// Signed 16-bit slices holding Hounsfield units (slope 1, intercept 0), in
// ascending position along +z (feet to head), with a brain window
// (centre 40, width 100). Air is -1000, soft tissue about 40, bone 1100;
// the head carries two ventricles, a haematoma, a calcification, the eyes
// and a frontal sinus, and stands on a neck. The ellipsoids are scaled with
// the field of view, so a smaller shape gives a smaller head.
std::vector<Slice> MakeHeadPhantom(const PhantomShape& shape = PhantomShape());

}  // namespace mpr::series
