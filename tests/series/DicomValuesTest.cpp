/*
 * Checks how DICOM text values are turned into numbers and stripped of padding. ParseDecimals is
 * driven by a table of strings with the outcome wanted for each, and TrimValue by a few direct
 * calls. Both take a pointer and a length, so the values may hold NUL bytes.
 */
#include <mpr/series/DicomValues.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mpr::series {
namespace {

struct tagDecimalCase {
  std::string strValue;
  // May be fewer than the value holds: asking for 2 from "1\2\3" gives 1 and 2, while asking for 3
  // from "1\2" is refused.
  std::size_t nWanted;
  bool bAccepted;
  std::vector<double> vecExpected;
};

void PrintTo(const tagDecimalCase& c, std::ostream* pStream) { *pStream << '"' << c.strValue.c_str() << '"'; }

class ParseDecimalsTest : public ::testing::TestWithParam<tagDecimalCase> {};

// Well-formed DS values give their numbers; anything else is refused whole.
TEST_P(ParseDecimalsTest, ReadsOrRefuses) {
  const tagDecimalCase& c = GetParam();
  // Filled with a number that no row expects, so an entry left unwritten fails the comparison.
  std::vector<double> vecValues(c.nWanted, -12345.0);
  EXPECT_EQ(ParseDecimals(c.strValue.data(), c.strValue.size(), vecValues.data(), c.nWanted), c.bAccepted)
      << '"' << c.strValue << '"';
  if (c.bAccepted) {
    EXPECT_EQ(vecValues, c.vecExpected);
  }
}

// The explicit length 4 keeps the NUL that pads "1\2". Among the refused rows, 1e999 is too large
// for a double, and nan and 0x10 are forms that strtod accepts but DS does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDecimalsTest,
    ::testing::Values(tagDecimalCase{"-125.5\\30\\+7e1 ", 3, true, {-125.5, 30, 70}},
                      tagDecimalCase{" 0.75\\0.75", 2, true, {0.75, 0.75}},
                      tagDecimalCase{std::string("1\\2\0", 4), 2, true, {1, 2}},
                      tagDecimalCase{"1\\2\\3", 2, true, {1, 2}}, tagDecimalCase{"1\\2", 3, false, {}},
                      tagDecimalCase{"1\\\\3", 3, false, {}}, tagDecimalCase{"", 1, false, {}},
                      tagDecimalCase{"   ", 1, false, {}}, tagDecimalCase{"1.2.3", 1, false, {}},
                      tagDecimalCase{"12abc", 1, false, {}}, tagDecimalCase{"nan", 1, false, {}},
                      tagDecimalCase{"1e999", 1, false, {}}, tagDecimalCase{"+-1", 1, false, {}},
                      tagDecimalCase{"0x10", 1, false, {}}),
    [](const ::testing::TestParamInfo<tagDecimalCase>& info) { return "Case" + std::to_string(info.index); });

// A null value holds no numbers.
TEST(ParseDecimalsTest, NullValueHoldsNothing) {
  double dValue = 0.0;
  EXPECT_FALSE(ParseDecimals(nullptr, 0, &dValue, 1));
}

// Padding comes off both ends; what is inside stays.
TEST(TrimValueTest, TakesOffPadding) {
  EXPECT_EQ(TrimValue(" MONOCHROME2 ", 13), "MONOCHROME2");
  EXPECT_EQ(TrimValue(std::string("1.2.3\0", 6).data(), 6), "1.2.3");
  EXPECT_EQ(TrimValue("a b", 3), "a b");
  EXPECT_EQ(TrimValue("    ", 4), "");
  // A null pointer gives an empty string even when the length is not zero.
  EXPECT_EQ(TrimValue(nullptr, 5), "");
}

}  // namespace
}  // namespace mpr::series
