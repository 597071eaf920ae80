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

tagStored StoredValuesOf(const rf::Image& image, const ser::SeriesLayout& layout, const tagOptions& options,
                         std::vector<std::string>* pWarnings) {
  tagStored stored;
  const std::size_t nCount = image.bytes.size() / rf::PixelBytes(image.type);
  stored.vecValues.resize(nCount);
  stored.scale.slope = layout.slope;
  stored.scale.intercept = layout.intercept;
  stored.scale.inverted = layout.inverted;
  if (options.bHasWindow) {
    stored.scale.has_window = true;
    stored.scale.window_center = options.dWindowCenter;
    stored.scale.window_width = options.dWindowWidth;
  } else if (layout.has_window) {
    stored.scale.has_window = true;
    stored.scale.window_center = layout.window_center;
    stored.scale.window_width = layout.window_width;
  }
  if (image.type != rf::PixelType::Float32) {
    std::memcpy(stored.vecValues.data(), image.bytes.data(), nCount * sizeof(std::uint16_t));
    stored.bSigned = image.type == rf::PixelType::Int16;
    return stored;
  }
  std::vector<float> vecFloats(nCount);
  std::memcpy(vecFloats.data(), image.bytes.data(), nCount * sizeof(float));
  double dLow = std::numeric_limits<double>::infinity();
  double dHigh = -dLow;
  bool bWhole = true;
  for (const float f : vecFloats) {
    dLow = std::min(dLow, static_cast<double>(f));
    dHigh = std::max(dHigh, static_cast<double>(f));
    bWhole = bWhole && std::floor(f) == f;
  }
  stored.scale.slope = 1.0;
  stored.scale.intercept = 0.0;
  if (bWhole && dLow >= -32768.0 && dHigh <= 32767.0) {
    stored.bSigned = dLow < 0.0;
    for (std::size_t i = 0; i < nCount; ++i) {
      stored.vecValues[i] = static_cast<std::uint16_t>(static_cast<int>(vecFloats[i]) & 0xFFFF);
    }
    return stored;
  }
  stored.scale.intercept = dLow;
  stored.scale.slope = dHigh > dLow ? (dHigh - dLow) / 65535.0 : 1.0;
  for (std::size_t i = 0; i < nCount; ++i) {
    const double dStep = std::round((vecFloats[i] - dLow) / stored.scale.slope);
    stored.vecValues[i] = static_cast<std::uint16_t>(std::clamp(dStep, 0.0, 65535.0));
  }
  pWarnings->push_back(
      FormatText("the slices have rescales of their own; the result is stored in 65536 steps of %s",
                 FormatNumber(stored.scale.slope).c_str()));
  return stored;
}

bool IsFlat(const rf::Column* pColumns, int nCount) {
  for (int i = 1; i < nCount; ++i) {
    if (std::fabs(pColumns[i].normalX - pColumns[0].normalX) > 1e-9 ||
        std::fabs(pColumns[i].normalY - pColumns[0].normalY) > 1e-9) {
      return false;
    }
  }
  return true;
}

ser::SectionImage LayerImage(const tagStored& stored, int nLayer, int nWidth, int nHeight,
                             const rf::Column* pColumns, const std::vector<double>& vecRows, double dStep,
                             double dPitch, const ser::SeriesStack& stack) {
  ser::SectionImage image;
  image.columns = nWidth;
  image.rows = nHeight;
  image.is_signed = stored.bSigned;
  const std::size_t nPixels = static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight);
  const auto itFirst = stored.vecValues.begin() + static_cast<std::ptrdiff_t>(nLayer * nPixels);
  image.pixels.assign(itFirst, itFirst + static_cast<std::ptrdiff_t>(nPixels));
  image.plane.column_spacing = dStep;
  image.plane.row_spacing = vecRows.size() > 1 ? std::fabs(vecRows[1] - vecRows[0]) : dPitch;
  image.curved = !stack.HasPatientFrame() || !IsFlat(pColumns, nWidth);
  if (image.curved) {
    if (stack.HasPatientFrame()) {
      // No plane holds it, but each column still lies somewhere.
      image.column_points.resize(static_cast<std::size_t>(nWidth) * 3);
      for (int c = 0; c < nWidth; ++c) {
        stack.PatientPoint(pColumns[c].x, pColumns[c].y, vecRows.front(),
                           image.column_points.data() + static_cast<std::size_t>(c) * 3);
      }
      const bool bDown = vecRows.size() > 1 ? vecRows[1] > vecRows[0] : true;
      for (int i = 0; i < 3; ++i) {
        image.plane.column_direction[i] = bDown ? stack.Normal()[i] : -stack.Normal()[i];
      }
    }
    return image;
  }
  stack.PatientPoint(pColumns[0].x, pColumns[0].y, vecRows.front(), image.plane.origin);
  // The tangent is the column normal turned back by 90 degrees, in mm
  // space: along the slice's rows and columns in the patient.
  const double dTangentX = pColumns[0].normalY;
  const double dTangentY = -pColumns[0].normalX;
  double adOrigin[3];
  double adAlongX[3];
  double adAlongY[3];
  stack.PatientPoint(0.0, 0.0, vecRows.front(), adOrigin);
  stack.PatientPoint(1.0 / stack.View().spacingX, 0.0, vecRows.front(), adAlongX);
  stack.PatientPoint(0.0, 1.0 / stack.View().spacingY, vecRows.front(), adAlongY);
  const bool bDown = vecRows.size() > 1 ? vecRows[1] > vecRows[0] : true;
  for (int i = 0; i < 3; ++i) {
    image.plane.row_direction[i] =
        dTangentX * (adAlongX[i] - adOrigin[i]) + dTangentY * (adAlongY[i] - adOrigin[i]);
    image.plane.column_direction[i] = bDown ? stack.Normal()[i] : -stack.Normal()[i];
  }
  return image;
}

}  // namespace mprtool
