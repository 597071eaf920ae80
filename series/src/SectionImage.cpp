/*
 * Checks a section image and its value scale and reports the first rule they break. The tests run
 * from size and pixel format to plane geometry, then rescale and window, so a later test can rely
 * on the earlier ones. On failure a sentence goes into *reason; on success *reason is left as it
 * was.
 */
#include <mpr/series/SectionImage.h>

#include <cmath>
#include <string>

#include <mpr/series/Text.h>

namespace mpr::series {
namespace {

bool Finite(const double* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) {
      return false;
    }
  }
  return true;
}

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

bool CheckSectionImage(const SectionImage& image, const ValueScale& scale, std::string* reason) {
  if (image.columns < 1 || image.rows < 1) {
    *reason = FormatText("the image has no pixels (%d x %d)", image.columns, image.rows);
    return false;
  }
  // 16-bit values may be signed or unsigned; 8-bit values pass only when unsigned.
  if (image.bits != 16 && (image.bits != 8 || image.isSigned)) {
    *reason = FormatText("the image has %d-bit %s values; 16 bits or 8 unsigned bits are written", image.bits,
                         image.isSigned ? "signed" : "unsigned");
    return false;
  }
  const std::size_t held = image.bits == 8 ? image.grey.size() : image.pixels.size();
  // Both sides are widened before the product, since 70000 x 70000 would overflow an int.
  if (held != static_cast<std::size_t>(image.columns) * static_cast<std::size_t>(image.rows)) {
    // std::to_string, not %zu: the MinGW runtime's printf does not know it.
    *reason = "the image holds " + std::to_string(held) +
              FormatText(" pixels, not %d x %d", image.columns, image.rows);
    return false;
  }
  const ImagePlane& p = image.plane;
  if (!std::isfinite(p.rowSpacing) || !std::isfinite(p.columnSpacing) || !(p.rowSpacing > 0.0) ||
      !(p.columnSpacing > 0.0)) {
    *reason = "the image's row or column spacing is not a positive number";
    return false;
  }
  // A curved image has no single plane, so its origin and directions go unchecked; its spacings
  // were still tested above.
  if (!image.curved) {
    if (!Finite(p.origin, 3) || !Finite(p.rowDirection, 3) || !Finite(p.columnDirection, 3)) {
      *reason = "the image's plane holds a number that is not finite";
      return false;
    }
    // The dot product of a direction with itself is its squared length: a length of 1.0004 gives
    // about 1.0008 and passes, 1.001 gives about 1.002 and fails.
    if (std::fabs(Dot(p.rowDirection, p.rowDirection) - 1.0) > 1e-3 ||
        std::fabs(Dot(p.columnDirection, p.columnDirection) - 1.0) > 1e-3 ||
        std::fabs(Dot(p.rowDirection, p.columnDirection)) > 1e-3) {
      *reason = "the image's row and column directions are not perpendicular unit vectors";
      return false;
    }
  }
  if (!std::isfinite(scale.slope) || scale.slope == 0.0 || !std::isfinite(scale.intercept)) {
    *reason = "the rescale slope is zero, or the slope or intercept is not finite";
    return false;
  }
  // Centre and width are looked at only when a window is present.
  if (scale.hasWindow && (!std::isfinite(scale.windowCenter) || !std::isfinite(scale.windowWidth) ||
                          !(scale.windowWidth > 0.0))) {
    *reason = "the window's centre is not finite, or its width is not a positive number";
    return false;
  }
  return true;
}

}  // namespace mpr::series
