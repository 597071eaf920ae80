/*
 * Runs the three request parsers on JSON bodies held in memory, with no server or volume behind
 * them. The table-driven test sends each row through Parse, which picks the parser and hands back
 * just the verdict and the RequestError, so a row can check acceptance or the blamed field but not
 * parsed values. The last test fills that gap: it keeps one request object across an accepted and
 * a refused body and reads its members after each.
 */
#include <gtest/gtest.h>

#include <string>

#include "Requests.h"

namespace mprview {
namespace {

enum class Parser { slice, section, crossSections };

// The body is a std::string because some rows build it at run time from kLine, PathOf or a
// repeated character. The other two strings are plain pointers, so they must point at text that
// outlives the table, as literals do.
struct ParseCase {
  const char* name;
  Parser parser;
  std::string body;
  const char* field;  // empty: the request is accepted
};

// GoogleTest finds this overload by argument type and uses it when it describes a parameter.
// Printing just the name keeps bodies such as the 100000 brackets of NestedTooDeeply out of the
// output.
void PrintTo(const ParseCase& c, std::ostream* pOut) { *pOut << c.name; }

// Builds a JSON array of the given number of points: PathOf(2) gives [[0,5],[1,5]]. The x value
// starts again at 0 after 299, so neighbouring points still differ however long the path is.
std::string PathOf(int points) {
  std::string path = "[";
  for (int i = 0; i < points; ++i) path += (i == 0 ? "[" : ",[") + std::to_string(i % 300) + ",5]";
  return path + "]";
}

// The parsed request is a local of each case and is dropped on return.
bool Parse(Parser parser, const std::string& body, RequestError* problem) {
  switch (parser) {
    case Parser::slice: {
      SliceRequest request;
      // The index rows of the table depend on this 10: index 9 is accepted and index 10 is
      // refused.
      return ParseSliceRequest(body, {10}, &request, problem);
    }
    case Parser::section: {
      SectionRequest request;
      return ParseSectionRequest(body, &request, problem);
    }
    case Parser::crossSections: {
      CrossSectionsRequest request;
      return ParseCrossSectionsRequest(body, &request, problem);
    }
  }
  // Each enumerator returns from its own case, so this is reached only by a value outside the
  // enumeration.
  return false;
}

class RequestParsingTest : public testing::TestWithParam<ParseCase> {};

// Every request is accepted or refused as the table says, and a refusal names
// the field at fault both in its field and at the start of its message.
TEST_P(RequestParsingTest, AcceptsOrNamesTheField) {
  const ParseCase& c = GetParam();
  RequestError error;
  const bool accepted = Parse(c.parser, c.body, &error);
  // The field is wrapped in a std::string so that its text is compared; == on two char pointers
  // would compare addresses.
  if (std::string(c.field).empty()) {
    EXPECT_TRUE(accepted) << error.message;
  } else {
    // A fatal assertion, because after a wrongly accepted body the checks on the error below would
    // only add noise.
    ASSERT_FALSE(accepted);
    EXPECT_EQ(error.field, c.field);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the message begins with the prefix. The colon belongs to it: without it, a message starting
    // with path[1] would also satisfy a row that expects path.
    EXPECT_EQ(error.message.rfind(std::string(c.field) + ": ", 0), 0u) << error.message;
  }
}

// A fragment without braces, so that a row can wrap it alone or append more fields before closing
// the object.
const std::string kLine = R"("path": [[10, 20], [200.5, 180.25]])";

// Faults of the whole document are blamed on body, faults inside a value on a zero-based path such
// as path[1][0]. NaN is not JSON, hence body, while 1e999 is well-formed but too large for a
// double, hence its own field. The two big indices are 2^64 + 1 and 2^32 + 1: cut to 64 or 32 bits
// each would become 1, a valid index, so they catch a silent wrap. The lambda makes the row name
// part of the test name, so names must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestParsingTest,
    testing::Values(
        ParseCase{"SliceIndex", Parser::slice, R"({"index": 9})", ""},
        ParseCase{"SliceWindow", Parser::slice, R"({"index": 0, "window": {"center": 40, "width": 80}})", ""},
        ParseCase{"SliceIndexPastEnd", Parser::slice, R"({"index": 10})", "index"},
        ParseCase{"SliceIndexNegative", Parser::slice, R"({"index": -1})", "index"},
        ParseCase{"SliceIndexFraction", Parser::slice, R"({"index": 1.5})", "index"},
        ParseCase{"SliceIndexHuge", Parser::slice, R"({"index": 18446744073709551617})", "index"},
        ParseCase{"SliceIndexWraps", Parser::slice, R"({"index": 4294967297})", "index"},
        ParseCase{"SliceIndexMissing", Parser::slice, R"({})", "index"},
        ParseCase{"SliceUnknownField", Parser::slice, R"({"index": 1, "zoom": 2})", "zoom"},
        ParseCase{"SectionLine", Parser::section, "{" + kLine + "}", ""},
        ParseCase{"SectionEveryField", Parser::section,
                  "{" + kLine +
                      R"(, "mode": "smooth", "sampling": "nearest", "column_step": 0.5, "slab": 5,
                       "slab_mode": "mean", "rows": "last", "window": {"center": -600, "width": 1500}})",
                  ""},
        ParseCase{"NotJson", Parser::section, "{path: 1}", "body"},
        ParseCase{"NaNLiteral", Parser::section, R"({"path": [[0, 0], [NaN, 1]]})", "body"},
        ParseCase{"NotAnObject", Parser::section, "[1, 2]", "body"},
        ParseCase{"EmptyBody", Parser::section, "", "body"},
        ParseCase{"NestedTooDeeply", Parser::section, std::string(100000, '['), "body"},
        ParseCase{"UnknownField", Parser::section, "{" + kLine + R"(, "colour": "red"})", "colour"},
        ParseCase{"CrossSectionFieldInSection", Parser::section, "{" + kLine + R"(, "step": 2})", "step"},
        ParseCase{"PathMissing", Parser::section, R"({"mode": "straight"})", "path"},
        ParseCase{"PathOnePoint", Parser::section, R"({"path": [[1, 2]]})", "path"},
        ParseCase{"PathNotArray", Parser::section, R"({"path": "0,0 1,1"})", "path"},
        ParseCase{"PathLongestAllowed", Parser::section, R"({"path": )" + PathOf(kMaxPathPoints) + "}", ""},
        ParseCase{"PathTooLong", Parser::section, R"({"path": )" + PathOf(kMaxPathPoints + 1) + "}", "path"},
        ParseCase{"PointNotPair", Parser::section, R"({"path": [[0, 0], [1, 2, 3]]})", "path[1]"},
        ParseCase{"PointNotNumber", Parser::section, R"({"path": [[0, 0], [1, "2"]]})", "path[1][1]"},
        ParseCase{"PointInfinite", Parser::section, R"({"path": [[0, 0], [1e999, 2]]})", "path[1][0]"},
        ParseCase{"ModeUnknown", Parser::section, "{" + kLine + R"(, "mode": "wiggly"})", "mode"},
        ParseCase{"SamplingNotString", Parser::section, "{" + kLine + R"(, "sampling": 1})", "sampling"},
        ParseCase{"SlabNegative", Parser::section, "{" + kLine + R"(, "slab": -1})", "slab"},
        ParseCase{"SlabInfinite", Parser::section, "{" + kLine + R"(, "slab": -1e400})", "slab"},
        ParseCase{"SlabModeUnknown", Parser::section, "{" + kLine + R"(, "slab_mode": "median"})",
                  "slab_mode"},
        ParseCase{"ColumnStepZero", Parser::section, "{" + kLine + R"(, "column_step": 0})", "column_step"},
        ParseCase{"RowsUnknown", Parser::section, "{" + kLine + R"(, "rows": "up"})", "rows"},
        ParseCase{"WindowNotObject", Parser::section, "{" + kLine + R"(, "window": [40, 80]})", "window"},
        ParseCase{"WindowWidthMissing", Parser::section, "{" + kLine + R"(, "window": {"center": 40}})",
                  "window.width"},
        ParseCase{"WindowTooNarrow", Parser::section,
                  "{" + kLine + R"(, "window": {"center": 40, "width": 0.5}})", "window.width"},
        ParseCase{"WindowUnknownField", Parser::section,
                  "{" + kLine + R"(, "window": {"center": 40, "width": 80, "gamma": 2}})", "window.gamma"},
        ParseCase{"CrossSections", Parser::crossSections, "{" + kLine + R"(, "step": 2, "width": 40})", ""},
        ParseCase{"CrossStepMissing", Parser::crossSections, "{" + kLine + R"(, "width": 40})", "step"},
        ParseCase{"CrossWidthNegative", Parser::crossSections, "{" + kLine + R"(, "step": 2, "width": -4})",
                  "width"},
        ParseCase{"CrossStepInfinite", Parser::crossSections, "{" + kLine + R"(, "step": 1e999, "width": 4})",
                  "step"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// An accepted request carries every value it was sent, and a refused one
// leaves the caller's request untouched.
TEST(RequestParsing, CarriesValuesAndLeavesRequestOnRefusal) {
  CrossSectionsRequest request;
  RequestError error;
  ASSERT_TRUE(ParseCrossSectionsRequest(
      R"({"path": [[1.5, 2], [3, 4.25], [5, 6]], "mode": "smooth", "sampling": "nearest", "slab": 5,
          "slab_mode": "min", "rows": "first", "window": {"center": 40, "width": 80}, "step": 2.5, "width": 30})",
      &request, &error))
      << error.message;
  // Fatal, because the next lines index into the path.
  ASSERT_EQ(request.section.path.size(), 3u);
  // Exact comparison works here because the numbers checked, such as 4.25 and 2.5, have exact
  // binary forms.
  EXPECT_EQ(request.section.path[1].x, 3.0);
  EXPECT_EQ(request.section.path[1].y, 4.25);
  EXPECT_EQ(request.section.shape, PathShape::smooth);
  EXPECT_EQ(request.section.sampling, Sampling::nearest);
  // The body sends no column_step, and the flag is how a caller tells that from a value that was
  // sent.
  EXPECT_FALSE(request.section.hasColumnStep);
  EXPECT_EQ(request.section.slab, 5.0);
  EXPECT_EQ(request.section.slabMode, SlabMode::min);
  EXPECT_EQ(request.section.rows, RowOrder::first);
  EXPECT_TRUE(request.section.hasWindow);
  EXPECT_EQ(request.section.window.width, 80.0);
  EXPECT_EQ(request.step, 2.5);
  EXPECT_EQ(request.width, 30.0);

  // Only the step is at fault here. The path is valid but has two points, so a parser that stored
  // it before checking the step would leave 2 instead of the earlier 3.
  EXPECT_FALSE(
      ParseCrossSectionsRequest(R"({"path": [[0, 0], [1, 1]], "step": 0, "width": 3})", &request, &error));
  EXPECT_EQ(request.section.path.size(), 3u);
  EXPECT_EQ(request.step, 2.5);
}

}  // namespace
}  // namespace mprview
