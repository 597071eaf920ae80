// What the writers refuse before they write anything.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <mpr/series/SectionImage.h>

namespace mpr::series {
namespace {

// Every case starts from this image, which has to pass as it stands: 3 columns by 2 rows need 6
// pixels. The 8-bit samples in grey stay empty, and the plane keeps its default origin and
// directions.
SectionImage GoodImage() {
  SectionImage image;
  image.columns = 3;
  image.rows = 2;
  image.pixels.assign(6, 100);
  image.plane.columnSpacing = 0.5;
  image.plane.rowSpacing = 2.0;
  return image;
}

// One fault per case: spoil changes the image or the scale in place and leaves the rest valid, so
// that no other check can answer first.
struct BadCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::function<void(SectionImage*, ValueScale*)> spoil;
  const char* reason;  // a word the reason holds
};

// By name: GoogleTest would otherwise print the record's bytes, padding
// included, which memcheck reports as uninitialised.
void PrintTo(const BadCase& c, std::ostream* stream) { *stream << c.name; }

class SectionImageRefusal : public ::testing::TestWithParam<BadCase> {};

// Each fault is refused with a reason that names it; the unspoilt image
// passes.
TEST_P(SectionImageRefusal, NamesTheFault) {
  SectionImage image = GoodImage();
  ValueScale scale;
  std::string reason;
  // Passing first proves that the later refusal comes from the spoiling; a fault in the shared
  // image would stop the test here.
  ASSERT_TRUE(CheckSectionImage(image, scale, &reason)) << reason;
  GetParam().spoil(&image, &scale);
  EXPECT_FALSE(CheckSectionImage(image, scale, &reason));
  EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << reason;
}

// NaN compares false with every number, so a plain "spacing <= 0" test would let it through.
const double kNan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Faults, SectionImageRefusal,
    ::testing::Values(
        BadCase{"no_rows", [](SectionImage* i, ValueScale*) { i->rows = 0; }, "no pixels"},
        BadCase{"short_pixels", [](SectionImage* i, ValueScale*) { i->pixels.pop_back(); }, "holds 5 pixels"},
        BadCase{"grey_without_bytes", [](SectionImage* i, ValueScale*) { i->bits = 8; }, "holds 0 pixels"},
        BadCase{"signed_grey",
                [](SectionImage* i, ValueScale*) {
                  // The six grey bytes match 3 x 2, so the count is right and the sign is left as
                  // the fault; without them the reason would be "holds 0 pixels", as in
                  // grey_without_bytes.
                  i->bits = 8;
                  i->grey.assign(6, 1);
                  i->isSigned = true;
                },
                "8-bit signed"},
        BadCase{"twelve_bits", [](SectionImage* i, ValueScale*) { i->bits = 12; }, "12-bit"},
        BadCase{"zero_spacing", [](SectionImage* i, ValueScale*) { i->plane.rowSpacing = 0.0; }, "spacing"},
        BadCase{"nan_spacing", [](SectionImage* i, ValueScale*) { i->plane.columnSpacing = kNan; },
                "spacing"},
        BadCase{"nan_origin", [](SectionImage* i, ValueScale*) { i->plane.origin[2] = kNan; }, "not finite"},
        BadCase{"long_direction", [](SectionImage* i, ValueScale*) { i->plane.rowDirection[0] = 2.0; },
                "perpendicular unit"},
        BadCase{"skew_directions", [](SectionImage* i, ValueScale*) { i->plane.columnDirection[0] = 0.1; },
                "perpendicular unit"},
        BadCase{"zero_slope", [](SectionImage*, ValueScale* s) { s->slope = 0.0; }, "slope"},
        BadCase{"nan_intercept", [](SectionImage*, ValueScale* s) { s->intercept = kNan; }, "intercept"},
        BadCase{"empty_window",
                [](SectionImage*, ValueScale* s) {
                  s->hasWindow = true;
                  s->windowWidth = 0.0;
                },
                "width"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// A panoramic has no plane to check, only its spacings.
TEST(SectionImageCheck, PanoramicNeedsOnlyItsSpacings) {
  SectionImage image = GoodImage();
  image.curved = true;
  // The same NaN in an origin is refused for a flat image by the nan_origin case; here curved
  // makes it pass.
  image.plane.origin[0] = kNan;
  image.plane.rowDirection[0] = 0.0;
  std::string reason;
  EXPECT_TRUE(CheckSectionImage(image, ValueScale(), &reason)) << reason;
  // The image has just passed, so this refusal comes from the negative spacing alone.
  image.plane.rowSpacing = -1.0;
  EXPECT_FALSE(CheckSectionImage(image, ValueScale(), &reason));
}

}  // namespace
}  // namespace mpr::series
