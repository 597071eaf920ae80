/*
 * Runs Round over a table of doubles paired with the int each must give, covering ties, values
 * just below a tie, both ends of the int range, infinities and NaN.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <ostream>

#include "line.h"

struct RoundCase {
  double x;
  int expected;
};

// gtest would otherwise print the record's bytes, padding included, which are
// never set.
void PrintTo(const RoundCase& c, std::ostream* pOs) { *pOs << c.x; }

class RoundTest : public ::testing::TestWithParam<RoundCase> {};

// Halves go away from zero; NaN and out-of-range values have defined results.
TEST_P(RoundTest, RoundsHalvesAwayFromZeroAndSaturates) {
  EXPECT_EQ(Round(GetParam().x), GetParam().expected);
}

// 2147483646.5 rounds up to exactly INT_MAX and -2147483647.5 down to exactly INT_MIN, so these
// two reach the limits by rounding, while 3e9 and -3e9 must be clamped. Clamping has to precede
// the conversion, since casting an out-of-range double to int is undefined.
INSTANTIATE_TEST_SUITE_P(Values, RoundTest,
                         ::testing::Values(RoundCase{2.5, 3}, RoundCase{-2.5, -3}, RoundCase{0.5, 1},
                                           RoundCase{-0.5, -1}, RoundCase{1.49, 1}, RoundCase{2.49, 2},
                                           RoundCase{-2.49, -2}, RoundCase{0.0, 0}, RoundCase{-0.0, 0},
                                           RoundCase{0.4999999999999999, 0}, RoundCase{2147483646.5, INT_MAX},
                                           RoundCase{-2147483647.5, INT_MIN}, RoundCase{3e9, INT_MAX},
                                           RoundCase{-3e9, INT_MIN},
                                           RoundCase{std::numeric_limits<double>::infinity(), INT_MAX},
                                           RoundCase{-std::numeric_limits<double>::infinity(), INT_MIN},
                                           RoundCase{std::numeric_limits<double>::quiet_NaN(), 0}));
