// A reformat result as the writers' layers: a panoramic has no plane, but
// each of its columns still lies in the patient where the curve runs.
#include "ReformatLayers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <mpr/reformat/Reformat.h>
#include <mpr/series/Assembly.h>
#include <mpr/series/Phantom.h>
#include <mpr/series/SeriesStack.h>

namespace mprtool {
namespace {

namespace rf = mpr::reformat;
namespace ser = mpr::series;

// The columns of a panoramic follow the curve at its step: neighbouring
// column points are one column spacing apart (chords of a gentle curve)
// and all lie on the first row's slice position along the normal.
TEST(ReformatLayers, PanoramicColumnsLieOnTheCurve) {
  ser::PhantomShape shape;
  shape.size = 64;
  shape.slices = 8;
  ser::Series series;
  std::string errorText;
  ASSERT_TRUE(ser::AssembleSlices(ser::MakeHeadPhantom(shape), "phantom", &series, &errorText)) << errorText;
  const ser::SeriesStack stack(series);
  ASSERT_TRUE(stack.HasPatientFrame());
  const std::vector<rf::Point2> vecPoints = {{5.0, 10.0}, {32.0, 50.0}, {58.0, 12.0}};
  const rf::Path path{vecPoints.data(), static_cast<int>(vecPoints.size()), rf::PathShape::Smooth};
  rf::SectionOptions so;
  rf::SectionResult result;
  ASSERT_TRUE(rf::Section(stack.View(), path, so, &result).ok());
  Options options;
  std::vector<std::string> warnings;
  const Stored stored = StoredValuesOf(result.image, series.layout, options, &warnings);
  const double step = shape.pixelMm;
  const ser::SectionImage image = LayerImage(stored, 0, result.image.width, result.image.height,
                                             result.columns.data(), result.rowPositions, step, step, stack);
  ASSERT_TRUE(image.curved);
  ASSERT_EQ(image.columnPoints.size(), static_cast<std::size_t>(image.columns) * 3);
  const double* normal = stack.Normal();
  for (int c = 0; c < image.columns; ++c) {
    const double* p = image.columnPoints.data() + static_cast<std::size_t>(c) * 3;
    double along = 0.0;
    for (int i = 0; i < 3; ++i) along += p[i] * normal[i];
    EXPECT_NEAR(along, result.rowPositions.front(), 1e-6) << "column " << c;
    if (c > 0) {
      const double* q = p - 3;
      const double chord = std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
      EXPECT_NEAR(chord, step, 0.01 * step) << "column " << c;
    }
  }
}

}  // namespace
}  // namespace mprtool
