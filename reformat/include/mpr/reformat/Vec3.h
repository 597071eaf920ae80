// A point or direction in patient space: millimetres, LPS as DICOM gives
// them (x towards the patient's left, y towards the back, z towards the head).
#pragma once

namespace mpr::reformat {

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

}  // namespace mpr::reformat
