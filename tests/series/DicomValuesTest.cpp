/*
 * Checks how raw DICOM text becomes numbers and trimmed strings, with lengths passed explicitly
 * because values may carry NUL padding or be null.
 */
#include <mpr/series/DicomValues.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mpr::series {
namespace {

struct DecimalCase {
  std::string strValue;
  // How many numbers are asked for. A value may hold more, as "1\2\3" with 2 wanted gives 1 and 2,
  // but fewer is a refusal.
  std::size_t wanted;
  bool accepted;
  std::vector<double> expected;
};

// c_str() ends the output at the first NUL, so padding is not printed.
void PrintTo(const DecimalCase& c, std::ostream* pStream) { *pStream << '"' << c.strValue.c_str() << '"'; }

class ParseDecimalsTest : public ::testing::TestWithParam<DecimalCase> {};

// Well-formed DS values give their numbers; anything else is refused whole.
TEST_P(ParseDecimalsTest, ReadsOrRefuses) {
  const DecimalCase& c = GetParam();
  // The filler matches no expected number, so an entry the parser leaves unwritten cannot pass.
  std::vector<double> values(c.wanted, -12345.0);
  EXPECT_EQ(ParseDecimals(c.strValue.data(), c.strValue.size(), values.data(), c.wanted), c.accepted)
      << '"' << c.strValue << '"';
  if (c.accepted) {
    EXPECT_EQ(values, c.expected);
  }
}

// The row with a trailing NUL gives its length, 4, since a string built from the bare literal
// would stop before the padding.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDecimalsTest,
    ::testing::Values(DecimalCase{"-125.5\\30\\+7e1 ", 3, true, {-125.5, 30, 70}},
                      DecimalCase{" 0.75\\0.75", 2, true, {0.75, 0.75}},
                      DecimalCase{std::string("1\\2\0", 4), 2, true, {1, 2}},
                      DecimalCase{"1\\2\\3", 2, true, {1, 2}}, DecimalCase{"1\\2", 3, false, {}},
                      DecimalCase{"1\\\\3", 3, false, {}}, DecimalCase{"", 1, false, {}},
                      DecimalCase{"   ", 1, false, {}}, DecimalCase{"1.2.3", 1, false, {}},
                      DecimalCase{"12abc", 1, false, {}}, DecimalCase{"nan", 1, false, {}},
                      DecimalCase{"1e999", 1, false, {}}, DecimalCase{"+-1", 1, false, {}},
                      DecimalCase{"0x10", 1, false, {}}),
    [](const ::testing::TestParamInfo<DecimalCase>& info) { return "Case" + std::to_string(info.index); });

// A null value holds no numbers.
TEST(ParseDecimalsTest, NullValueHoldsNothing) {
  double value = 0.0;
  EXPECT_FALSE(ParseDecimals(nullptr, 0, &value, 1));
}

// Padding comes off both ends; what is inside stays.
TEST(TrimValueTest, TakesOffPadding) {
  EXPECT_EQ(TrimValue(" MONOCHROME2 ", 13), "MONOCHROME2");
  // The 6 counts the NUL after the five characters.
  EXPECT_EQ(TrimValue(std::string("1.2.3\0", 6).data(), 6), "1.2.3");
  EXPECT_EQ(TrimValue("a b", 3), "a b");
  EXPECT_EQ(TrimValue("    ", 4), "");
  EXPECT_EQ(TrimValue(nullptr, 5), "");
}

}  // namespace
}  // namespace mpr::series
