#include <mpr/series/Phantom.h>

#include <algorithm>
#include <cmath>

#include <mpr/series/Text.h>

namespace mpr::series {
namespace {

// One body part: an ellipsoid turned by turnDegrees about the z axis, with
// its CT number. Later parts are painted over earlier ones. Lengths in mm
// for a 240 mm field of view, patient coordinates (x to the patient's left,
// y to the back, z to the head).
struct Ellipsoid {
  double x, y, z;
  double a, b, c;
  double turnDegrees;
  short value;
};

constexpr double kDesignFieldMm = 240.0;

constexpr Ellipsoid kHead[] = {
    {0, 18, -105, 46, 52, 48, 0, 40},    // neck
    {0, 0, 0, 76, 96, 90, 0, 45},        // scalp
    {0, 0, 0, 71, 91, 85, 0, 1100},      // skull
    {0, 0, 0, 65, 85, 79, 0, 38},        // grey matter
    {0, 2, 6, 53, 71, 63, 0, 26},        // white matter
    {-11, -2, 12, 7, 26, 16, -12, 6},    // left ventricle
    {11, -2, 12, 7, 26, 16, 12, 6},      // right ventricle
    {0, 10, 2, 2.5, 10, 12, 0, 6},       // third ventricle
    {28, 35, 25, 11, 8, 9, 30, 72},      // haematoma
    {-30, -40, -15, 3, 3, 3, 0, 420},    // calcification
    {-31, -80, -38, 12, 12, 11, 0, 12},  // right eye
    {31, -80, -38, 12, 12, 11, 0, 12},   // left eye
    {0, -84, -8, 13, 6, 9, 0, -900},     // frontal sinus
};

}  // namespace

std::vector<Slice> MakeHeadPhantom(const PhantomShape& shape) {
  const int size = shape.size;
  const double scale = shape.pixelMm * size / kDesignFieldMm;
  // The centre of the stack is the origin: pixel (i, j) of slice k lies at
  // ((i - half) * pixel, (j - half) * pixel, (k - halfStack) * slice).
  const double half = (size - 1) / 2.0;
  const double halfStack = (shape.slices - 1) / 2.0;

  std::vector<Slice> slices(static_cast<std::size_t>(std::max(shape.slices, 0)));
  for (int k = 0; k < shape.slices; ++k) {
    Slice& slice = slices[static_cast<std::size_t>(k)];
    SliceHeader& h = slice.header;
    h.source = FormatText("phantom slice %d", k + 1);
    h.seriesUid = "phantom";
    h.columns = size;
    h.rows = size;
    h.pixelRepresentation = 1;
    h.hasPosition = true;
    h.position[0] = -half * shape.pixelMm;
    h.position[1] = -half * shape.pixelMm;
    h.position[2] = (k - halfStack) * shape.sliceMm;
    h.hasOrientation = true;
    const double axial[6] = {1, 0, 0, 0, 1, 0};
    std::copy(axial, axial + 6, h.orientation);
    h.hasPixelSpacing = true;
    h.pixelSpacing[0] = shape.pixelMm;
    h.pixelSpacing[1] = shape.pixelMm;
    h.hasWindow = true;
    h.windowCenter = 40;
    h.windowWidth = 100;

    slice.pixels.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size),
                        static_cast<std::uint16_t>(-1000));
    const double z = h.position[2];
    for (const Ellipsoid& part : kHead) {
      const double c = part.c * scale;
      const double dz = (z - part.z * scale) / c;
      if (dz * dz >= 1.0) {
        continue;
      }
      const double turn = part.turnDegrees * 3.14159265358979323846 / 180.0;
      const double cosTurn = std::cos(turn);
      const double sinTurn = std::sin(turn);
      const double a = part.a * scale;
      const double b = part.b * scale;
      const double centreX = part.x * scale;
      const double centreY = part.y * scale;
      // Only the pixels within the larger semi-axis can be inside.
      const double reach = std::max(a, b) / shape.pixelMm + 1.0;
      const int fromI = std::max(0, static_cast<int>(std::floor(centreX / shape.pixelMm + half - reach)));
      const int toI = std::min(size - 1, static_cast<int>(std::ceil(centreX / shape.pixelMm + half + reach)));
      const int fromJ = std::max(0, static_cast<int>(std::floor(centreY / shape.pixelMm + half - reach)));
      const int toJ = std::min(size - 1, static_cast<int>(std::ceil(centreY / shape.pixelMm + half + reach)));
      for (int j = fromJ; j <= toJ; ++j) {
        const double y = (j - half) * shape.pixelMm - centreY;
        for (int i = fromI; i <= toI; ++i) {
          const double x = (i - half) * shape.pixelMm - centreX;
          const double u = (cosTurn * x + sinTurn * y) / a;
          const double v = (-sinTurn * x + cosTurn * y) / b;
          if (u * u + v * v + dz * dz < 1.0) {
            slice.pixels[static_cast<std::size_t>(j) * size + i] = static_cast<std::uint16_t>(part.value);
          }
        }
      }
    }
  }
  return slices;
}

}  // namespace mpr::series
