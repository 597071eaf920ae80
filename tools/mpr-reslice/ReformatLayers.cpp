/*
 * Turns a reformat result into what the writers take. StoredValuesOf runs once over the whole
 * result and settles the 16-bit values, their signedness and the scale to read them with;
 * LayerImage then cuts one layer at a time out of those values and places it in the patient.
 * IsFlat decides whether a layer has a plane at all or only a position for each column.
 */
#include "ReformatLayers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <mpr/series/Text.h>

namespace mprtool {

namespace rf = mpr::reformat;
namespace ser = mpr::series;
using ser::FormatNumber;
using ser::FormatText;

Stored StoredValuesOf(const rf::Image& image, const ser::SeriesLayout& layout, const Options& options,
                      std::vector<std::string>* warnings) {
  Stored stored;
  const std::size_t nCount = image.bytes.size() / rf::PixelBytes(image.type);
  stored.vecValues.resize(nCount);
  stored.scale.slope = layout.slope;
  stored.scale.intercept = layout.intercept;
  stored.scale.inverted = layout.inverted;
  // The user's window wins over the series' own; with neither, hasWindow is not set here.
  if (options.hasWindow) {
    stored.scale.hasWindow = true;
    stored.scale.windowCenter = options.windowCenter;
    stored.scale.windowWidth = options.windowWidth;
  } else if (layout.hasWindow) {
    stored.scale.hasWindow = true;
    stored.scale.windowCenter = layout.windowCenter;
    stored.scale.windowWidth = layout.windowWidth;
  }
  // Integer results still hold the series' stored values, so they are copied bit for bit and keep
  // its slope and intercept.
  if (image.type != rf::PixelType::Float32) {
    std::memcpy(stored.vecValues.data(), image.bytes.data(), nCount * sizeof(std::uint16_t));
    stored.bSigned = image.type == rf::PixelType::Int16;
    return stored;
  }
  std::vector<float> floats(nCount);
  std::memcpy(floats.data(), image.bytes.data(), nCount * sizeof(float));
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  bool whole = true;
  for (const float f : floats) {
    low = std::min(low, static_cast<double>(f));
    high = std::max(high, static_cast<double>(f));
    whole = whole && std::floor(f) == f;
  }
  // Float32 values are already rescaled, so the series' slope and intercept must not be applied to
  // them a second time.
  stored.scale.slope = 1.0;
  stored.scale.intercept = 0.0;
  if (whole && low >= -32768.0 && high <= 32767.0) {
    stored.bSigned = low < 0.0;
    for (std::size_t i = 0; i < nCount; ++i) {
      // Masking keeps the two's complement pattern: -1 is stored as 0xFFFF and reads back as -1
      // because bSigned is set.
      stored.vecValues[i] = static_cast<std::uint16_t>(static_cast<int>(floats[i]) & 0xFFFF);
    }
    return stored;
  }
  stored.scale.intercept = low;
  // The lowest value becomes step 0 and the highest step 65535. A range of 0 to 131.07 gives a
  // slope of 0.002, so 1.0 is stored as 500. A constant result would give a slope of 0 and a
  // division by it below, hence the 1.0.
  stored.scale.slope = high > low ? (high - low) / 65535.0 : 1.0;
  for (std::size_t i = 0; i < nCount; ++i) {
    const double step = std::round((floats[i] - low) / stored.scale.slope);
    stored.vecValues[i] = static_cast<std::uint16_t>(std::clamp(step, 0.0, 65535.0));
  }
  warnings->push_back(
      FormatText("the slices have rescales of their own; the result is stored in 65536 steps of %s",
                 FormatNumber(stored.scale.slope).c_str()));
  return stored;
}

bool IsFlat(const rf::Column* pColumns, int nCount) {
  // Each normal is compared with the first, not with its neighbour, so that many tiny turns cannot
  // add up unnoticed. With one column or none the answer is true.
  for (int i = 1; i < nCount; ++i) {
    if (std::fabs(pColumns[i].normalX - pColumns[0].normalX) > 1e-9 ||
        std::fabs(pColumns[i].normalY - pColumns[0].normalY) > 1e-9) {
      return false;
    }
  }
  return true;
}

ser::SectionImage LayerImage(const Stored& stored, int layer, int nWidth, int nHeight,
                             const rf::Column* pColumns, const std::vector<double>& vecRows, double step,
                             double pitch, const ser::SeriesStack& stack) {
  ser::SectionImage image;
  image.columns = nWidth;
  image.rows = nHeight;
  image.isSigned = stored.bSigned;
  const std::size_t pixels = static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight);
  // Layers lie one after another in vecValues, so layer 2 of 81x301 images starts at value 2 *
  // 24381 = 48762.
  const auto itFirst = stored.vecValues.begin() + static_cast<std::ptrdiff_t>(layer * pixels);
  image.pixels.assign(itFirst, itFirst + static_cast<std::ptrdiff_t>(pixels));
  image.plane.columnSpacing = step;
  image.plane.rowSpacing = vecRows.size() > 1 ? std::fabs(vecRows[1] - vecRows[0]) : pitch;
  // Without a patient frame even a straight section counts as curved, since no plane can be given
  // for it; columnPoints then stays empty too.
  image.curved = !stack.HasPatientFrame() || !IsFlat(pColumns, nWidth);
  if (image.curved) {
    if (stack.HasPatientFrame()) {
      // No plane holds it, but each column still lies somewhere.
      image.columnPoints.resize(static_cast<std::size_t>(nWidth) * 3);
      for (int c = 0; c < nWidth; ++c) {
        stack.PatientPoint(pColumns[c].x, pColumns[c].y, vecRows.front(),
                           image.columnPoints.data() + static_cast<std::size_t>(c) * 3);
      }
      const bool down = vecRows.size() > 1 ? vecRows[1] > vecRows[0] : true;
      for (int i = 0; i < 3; ++i) {
        image.plane.columnDirection[i] = down ? stack.Normal()[i] : -stack.Normal()[i];
      }
    }
    return image;
  }
  stack.PatientPoint(pColumns[0].x, pColumns[0].y, vecRows.front(), image.plane.origin);
  // The tangent is the column normal turned back by 90 degrees, in mm
  // space: along the slice's rows and columns in the patient.
  const double tangentX = pColumns[0].normalY;
  // A normal of (0, 1) gives the tangent (1, 0), along the slice's rows.
  const double tangentY = -pColumns[0].normalX;
  double origin[3];
  double alongX[3];
  double alongY[3];
  stack.PatientPoint(0.0, 0.0, vecRows.front(), origin);
  // 1 / spacing pixels is 1 mm (2 pixels at 0.5 mm), so the differences from origin are patient
  // vectors per millimetre, which the tangent in mm can weight directly.
  stack.PatientPoint(1.0 / stack.View().spacingX, 0.0, vecRows.front(), alongX);
  stack.PatientPoint(0.0, 1.0 / stack.View().spacingY, vecRows.front(), alongY);
  const bool down = vecRows.size() > 1 ? vecRows[1] > vecRows[0] : true;
  for (int i = 0; i < 3; ++i) {
    image.plane.rowDirection[i] = tangentX * (alongX[i] - origin[i]) + tangentY * (alongY[i] - origin[i]);
    image.plane.columnDirection[i] = down ? stack.Normal()[i] : -stack.Normal()[i];
  }
  return image;
}

}  // namespace mprtool
