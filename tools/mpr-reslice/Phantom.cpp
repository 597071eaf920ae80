#include "Phantom.h"

#include <algorithm>
#include <cmath>

#include "Text.h"

namespace mprtool {
namespace {

// One body part: an ellipsoid turned by dTurnDegrees about the z axis, with
// its CT number. Later parts are painted over earlier ones. Lengths in mm
// for a 240 mm field of view, patient coordinates (x to the patient's left,
// y to the back, z to the head).
struct tagEllipsoid {
  double dX, dY, dZ;
  double dA, dB, dC;
  double dTurnDegrees;
  short nValue;
};

constexpr double kDesignFieldMm = 240.0;

constexpr tagEllipsoid kHead[] = {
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

std::vector<tagSlice> MakeHeadPhantom(const tagPhantomShape& shape) {
  const int nSize = shape.nSize;
  const double dScale = shape.dPixelMm * nSize / kDesignFieldMm;
  // The centre of the stack is the origin: pixel (i, j) of slice k lies at
  // ((i - half) * pixel, (j - half) * pixel, (k - halfStack) * slice).
  const double dHalf = (nSize - 1) / 2.0;
  const double dHalfStack = (shape.nSlices - 1) / 2.0;

  std::vector<tagSlice> vecSlices(static_cast<std::size_t>(std::max(shape.nSlices, 0)));
  for (int k = 0; k < shape.nSlices; ++k) {
    tagSlice& slice = vecSlices[static_cast<std::size_t>(k)];
    tagSliceHeader& h = slice.header;
    h.strSource = FormatText("phantom slice %d", k + 1);
    h.strSeriesUid = "phantom";
    h.nColumns = nSize;
    h.nRows = nSize;
    h.nPixelRepresentation = 1;
    h.bHasPosition = true;
    h.adPosition[0] = -dHalf * shape.dPixelMm;
    h.adPosition[1] = -dHalf * shape.dPixelMm;
    h.adPosition[2] = (k - dHalfStack) * shape.dSliceMm;
    h.bHasOrientation = true;
    const double adAxial[6] = {1, 0, 0, 0, 1, 0};
    std::copy(adAxial, adAxial + 6, h.adOrientation);
    h.bHasPixelSpacing = true;
    h.adPixelSpacing[0] = shape.dPixelMm;
    h.adPixelSpacing[1] = shape.dPixelMm;
    h.bHasWindow = true;
    h.dWindowCenter = 40;
    h.dWindowWidth = 100;

    slice.vecPixels.assign(static_cast<std::size_t>(nSize) * static_cast<std::size_t>(nSize),
                           static_cast<std::uint16_t>(-1000));
    const double dZ = h.adPosition[2];
    for (const tagEllipsoid& part : kHead) {
      const double dC = part.dC * dScale;
      const double dDz = (dZ - part.dZ * dScale) / dC;
      if (dDz * dDz >= 1.0) {
        continue;
      }
      const double dTurn = part.dTurnDegrees * 3.14159265358979323846 / 180.0;
      const double dCos = std::cos(dTurn);
      const double dSin = std::sin(dTurn);
      const double dA = part.dA * dScale;
      const double dB = part.dB * dScale;
      const double dCentreX = part.dX * dScale;
      const double dCentreY = part.dY * dScale;
      // Only the pixels within the larger semi-axis can be inside.
      const double dReach = std::max(dA, dB) / shape.dPixelMm + 1.0;
      const int nFromI =
          std::max(0, static_cast<int>(std::floor(dCentreX / shape.dPixelMm + dHalf - dReach)));
      const int nToI =
          std::min(nSize - 1, static_cast<int>(std::ceil(dCentreX / shape.dPixelMm + dHalf + dReach)));
      const int nFromJ =
          std::max(0, static_cast<int>(std::floor(dCentreY / shape.dPixelMm + dHalf - dReach)));
      const int nToJ =
          std::min(nSize - 1, static_cast<int>(std::ceil(dCentreY / shape.dPixelMm + dHalf + dReach)));
      for (int j = nFromJ; j <= nToJ; ++j) {
        const double dY = (j - dHalf) * shape.dPixelMm - dCentreY;
        for (int i = nFromI; i <= nToI; ++i) {
          const double dX = (i - dHalf) * shape.dPixelMm - dCentreX;
          const double dU = (dCos * dX + dSin * dY) / dA;
          const double dV = (-dSin * dX + dCos * dY) / dB;
          if (dU * dU + dV * dV + dDz * dDz < 1.0) {
            slice.vecPixels[static_cast<std::size_t>(j) * nSize + i] =
                static_cast<std::uint16_t>(part.nValue);
          }
        }
      }
    }
  }
  return vecSlices;
}

}  // namespace mprtool
