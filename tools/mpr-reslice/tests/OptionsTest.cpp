/*
 * Checks how a command line becomes an Options value, by calling ParseOptions and FormatOfName
 * directly, with no image read and no tool process started. Accepted command lines go through the
 * Parse helper, which expects success and hands back the filled options for the tests to compare
 * field by field. Refused ones are rows of a table that run through a single parameterised test,
 * which looks at the message and at the caller's options. The tests share no state, so they can
 * run in any order.
 */
#include "Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mprtool {
namespace {

// Takes the arguments without a program name. EXPECT_TRUE records a refusal but does not stop, so
// after a failed parse the caller goes on comparing whatever options holds; the first failure,
// with errorText, is then the one to read.
Options Parse(const std::vector<std::string>& args) {
  Options options;
  std::string errorText;
  EXPECT_TRUE(ParseOptions(args, &options, &errorText)) << errorText;
  return options;
}

// No arguments: the phantom, its diagonal, linear, section.png, no overview.
TEST(OptionsTest, DefaultsNeedNoArguments) {
  const Options options = Parse({});
  EXPECT_TRUE(options.folder.empty());
  EXPECT_FALSE(options.hasLine);
  EXPECT_EQ(options.mode, SectionMode::Linear);
  EXPECT_FALSE(options.hasWindow);
  EXPECT_FALSE(options.hasPitch);
  EXPECT_FALSE(options.raw16);
  EXPECT_EQ(options.output, "section.png");
  EXPECT_TRUE(options.overview.empty());
}

// Every option lands in its field, in either spelling of a value.
TEST(OptionsTest, EveryOptionIsTaken) {
  // The value spellings "--name value" and "--name=value" are mixed on purpose, and "-600,1500.5"
  // shows that a value may begin with a dash. The mode has to be trilinear here, because --pitch
  // is refused without it.
  const Options options =
      Parse({"series", "--line", "1,+2,-3,40", "--mode=trilinear", "--window", "-600,1500.5", "--pitch=0.5",
             "--raw16", "-o", "out.png", "--overview", "ov.png", "--recursive", "--list", "--series=2",
             "--rows", "last", "--max-memory", "1.5G"});
  EXPECT_EQ(options.folder, "series");
  // Asserted rather than expected, so that the four numbers are compared only when a line was
  // taken.
  ASSERT_TRUE(options.hasLine);
  EXPECT_EQ(options.line[0], 1);
  // A single leading plus sign is accepted, so "+2" reads as 2; the LineDoubleSign case below
  // refuses "+-1".
  EXPECT_EQ(options.line[1], 2);
  EXPECT_EQ(options.line[2], -3);
  EXPECT_EQ(options.line[3], 40);
  EXPECT_EQ(options.mode, SectionMode::Trilinear);
  EXPECT_DOUBLE_EQ(options.windowCenter, -600.0);
  EXPECT_DOUBLE_EQ(options.windowWidth, 1500.5);
  EXPECT_DOUBLE_EQ(options.pitch, 0.5);
  EXPECT_TRUE(options.raw16);
  EXPECT_EQ(options.output, "out.png");
  EXPECT_EQ(options.overview, "ov.png");
  EXPECT_TRUE(options.recursive);
  EXPECT_TRUE(options.list);
  // The series choice is kept as text, so the comparison is with "2" and not with a number.
  EXPECT_EQ(options.series, "2");
  EXPECT_EQ(options.rowOrder, RowOrder::Last);
  ASSERT_TRUE(options.hasMaxMemory);
  // The unit letter scales a fraction too: 1.5G is 1.5 * 1024^3 = 1610612736 bytes.
  EXPECT_DOUBLE_EQ(options.maxMemory, 1.5 * 1024 * 1024 * 1024);
}

// The reformat options land in their fields, and asking for what only the
// reformat API makes chooses it when no mode is given.
TEST(OptionsTest, ReformatOptionsChooseTheReformatMode) {
  // Commas join the two coordinates of a point and spaces part the points; the leading, doubled
  // and trailing spaces must not produce empty points. No --mode is given, so the mode checked
  // next is one the parser chose.
  const Options options = Parse({"--curve", " 1.5,2 +3,-4.25  10,20 ", "--units", "mm", "--smooth",
                                 "--sampling", "nearest", "--slab", "2.5", "--slab-mode", "mean",
                                 "--cross-sections", "3,12", "--format", "nii.gz", "-o", "cuts"});
  EXPECT_EQ(options.mode, SectionMode::Reformat);
  const ReformatOptions& r = options.reformat;
  EXPECT_TRUE(r.curve);
  // The path is flat, x then y for each point: three points give six numbers.
  EXPECT_EQ(r.path, (std::vector<double>{1.5, 2, 3, -4.25, 10, 20}));
  EXPECT_EQ(r.units, Units::Mm);
  EXPECT_TRUE(r.smooth);
  EXPECT_EQ(r.sampling, Sampling::Nearest);
  EXPECT_DOUBLE_EQ(r.slab, 2.5);
  EXPECT_EQ(r.slabMode, SlabMode::Mean);
  EXPECT_TRUE(r.crossSections);
  EXPECT_DOUBLE_EQ(r.cutStep, 3.0);
  EXPECT_DOUBLE_EQ(r.cutWidth, 12.0);
  // The output name "cuts" has no ending to tell a format from, so this value can only come from
  // --format.
  EXPECT_EQ(r.format, OutputFormat::NiftiGz);

  struct Trigger {
    std::vector<std::string> args;
    SectionMode mode;
  };
  // Neighbouring rows mark where the choice tips: 4 stays linear while 4.5 needs sub-pixel
  // positions, and a slab of 0 changes nothing while 1 does. With the output "-" there is no name
  // to judge by, so --format alone decides.
  const Trigger kTriggers[] = {{{"--line", "1,2,3,4"}, SectionMode::Linear},
                               {{"--line", "1,2,3,4.5"}, SectionMode::Reformat},
                               {{"--line", "1,2,3,4", "--units", "mm"}, SectionMode::Reformat},
                               {{"--slab", "0"}, SectionMode::Linear},
                               {{"--slab", "1"}, SectionMode::Reformat},
                               {{"-o", "a.DCM"}, SectionMode::Reformat},
                               {{"-o", "a.nii"}, SectionMode::Reformat},
                               {{"-o", "-", "--format", "nii"}, SectionMode::Reformat},
                               {{"--cross-sections", "1,2"}, SectionMode::Reformat}};
  for (const Trigger& t : kTriggers) {
    // Printing args[1] relies on every row holding at least two arguments; a one-word trigger
    // added to the table would read past the end.
    EXPECT_EQ(Parse(t.args).mode, t.mode) << t.args[0] << " " << t.args[1];
  }
  // An integer line still reaches the other modes, and cross-sections
  // without -o go to their folder.
  EXPECT_EQ(Parse({"--line", "1,2,3,4"}).line[3], 4);
  // Without -o the default output depends on the request: cross-sections replace section.png with
  // this folder name.
  EXPECT_EQ(Parse({"--cross-sections", "1,2"}).output, "cross-sections");
  EXPECT_EQ(Parse({"--cross-sections", "1,2", "-o", "c.dcm"}).output, "c.dcm");
}

// Names of the output formats, by their ending in any case.
TEST(OptionsTest, FormatOfName) {
  struct Name {
    const char* pszName;
    OutputFormat format;
    bool hasExtension;
  };
  // Three outcomes are told apart: a known ending, an ending that names no format (a.jpg, or .gz
  // without .nii), and no ending. A leading dot starts a name rather than an ending, and a dot in
  // a folder name does not count.
  const Name kNames[] = {{"a.png", OutputFormat::Png, true},
                         {"dir.x/a.PNG", OutputFormat::Png, true},
                         {"a.dcm", OutputFormat::Dicom, true},
                         {"a.nii", OutputFormat::Nifti, true},
                         {"a.Nii.Gz", OutputFormat::NiftiGz, true},
                         {"a.gz", OutputFormat::ByName, true},
                         {"a.jpg", OutputFormat::ByName, true},
                         {".png", OutputFormat::ByName, false},
                         {"dir.png/cuts", OutputFormat::ByName, false},
                         {"-", OutputFormat::ByName, false}};
  for (const Name& n : kNames) {
    // Starts as the opposite of the expected answer, so the check below fails if FormatOfName
    // leaves it unwritten.
    bool hasExtension = !n.hasExtension;
    EXPECT_EQ(FormatOfName(n.pszName, &hasExtension), n.format) << n.pszName;
    EXPECT_EQ(hasExtension, n.hasExtension) << n.pszName;
  }
}

// Sizes are bytes or powers of 1024 by their letter, in either case.
TEST(OptionsTest, MemorySizesTakeUnits) {
  EXPECT_DOUBLE_EQ(Parse({"--max-memory", "4096"}).maxMemory, 4096.0);
  // The lower-case letter counts like the capital: 10 * 1024 = 10240.
  EXPECT_DOUBLE_EQ(Parse({"--max-memory", "10k"}).maxMemory, 10240.0);
  EXPECT_DOUBLE_EQ(Parse({"--max-memory", "512M"}).maxMemory, 512.0 * 1024 * 1024);
  EXPECT_DOUBLE_EQ(Parse({"--max-memory", "2T"}).maxMemory, 2.0 * 1024 * 1024 * 1024 * 1024);
  EXPECT_EQ(Parse({}).rowOrder, RowOrder::HeadUp);
}

// "--" lets a folder start with a dash, a lone dash is a value; --help
// stops the other checks.
TEST(OptionsTest, DoubleDashEndsOptionsAndHelpWins) {
  EXPECT_EQ(Parse({"--", "-odd"}).folder, "-odd");
  EXPECT_EQ(Parse({"-o", "-", "--overview", "-odd.png"}).overview, "-odd.png");
  // A closing "--" with nothing after it is accepted and adds no input.
  EXPECT_EQ(Parse({"--mode", "bezier", "--"}).mode, SectionMode::Bezier);
  // "--pitch 2" without trilinear mode is refused on its own, as PitchWithoutTrilinear below
  // shows; -h wins although it comes later.
  EXPECT_TRUE(Parse({"--pitch", "2", "-h"}).help);
  EXPECT_TRUE(Parse({"--version"}).version);
}

// One refused command line. The name becomes part of the test's name, so it must be unique in the
// table and hold only letters, digits and underscores.
struct BadCase {
  const char* pszName;
  std::vector<std::string> args;
  const char* pszExpected;  // part of the message
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadCase; failures then show the case name instead of raw bytes.
void PrintTo(const BadCase& c, std::ostream* pStream) { *pStream << c.pszName; }

class OptionsRejectTest : public ::testing::TestWithParam<BadCase> {};

// Each malformed command line is refused with a message naming the problem,
// and leaves the caller's options untouched.
TEST_P(OptionsRejectTest, RefusesWithMessage) {
  Options options;
  // A value that no case passes and that differs from the default, so even a parser that only
  // reset the options before failing would be caught.
  options.output = "untouched";
  std::string errorText;
  EXPECT_FALSE(ParseOptions(GetParam().args, &options, &errorText));
  EXPECT_NE(errorText.find(GetParam().pszExpected), std::string::npos) << errorText;
  EXPECT_EQ(errorText.find('\n'), std::string::npos);
  EXPECT_EQ(options.output, "untouched");
}

// Cases aimed at a bad value supply whatever else the option needs, so that the value check is
// what answers: PitchZero brings --mode trilinear along. OutputIsOverview gives no -o, as it
// collides with the default section.png. The numeric limits sit just outside the range: 2147483648
// is one more than a signed 32-bit integer holds, and 1e308T, about 1.1e320 bytes, exceeds the
// largest double, about 1.8e308. When a message is reworded, its fragment here must follow.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsRejectTest,
    ::testing::Values(
        BadCase{"UnknownOption", {"--colour"}, "unknown option \"--colour\""},
        BadCase{"UnknownShortOption", {"-x"}, "unknown option"},
        BadCase{"UnknownOptionBeforeValue", {"--zoom", "2"}, "unknown option \"--zoom\""},
        BadCase{"LineMissingValue", {"--line"}, "--line: 1 required X0,Y0,X1,Y1 missing"},
        BadCase{"EmptyInlineValue", {"--pitch="}, "--pitch: 1 required MM missing"},
        BadCase{"LineThreeNumbers", {"--line", "1,2,3"}, "four numbers"},
        BadCase{"LineFiveNumbers", {"--line", "1,2,3,4,5"}, "four numbers"},
        BadCase{"FractionWithOldMode",
                {"--mode", "linear", "--line", "1.5,2,3,4"},
                "a sub-pixel --line needs --mode reformat"},
        BadCase{"LineSpaces", {"--line", "1, 2,3,4"}, "four numbers"},
        BadCase{"LineEmptyField", {"--line", "1,,3,4"}, "four numbers"},
        BadCase{"LineOverflow", {"--line", "1,2,3,1e999"}, "four numbers"},
        BadCase{"LineDoubleSign", {"--line", "+-1,2,3,4"}, "four numbers"},
        BadCase{"ModeUnknown", {"--mode", "cubic"}, "linear, bezier, trilinear or reformat"},
        BadCase{"ModeCase", {"--mode", "Linear"}, "linear, bezier, trilinear or reformat"},
        BadCase{"WindowOneNumber", {"--window", "40"}, "CENTER,WIDTH"},
        BadCase{"WindowNotANumber", {"--window", "nan,400"}, "CENTER,WIDTH"},
        BadCase{"WindowInfinite", {"--window", "40,inf"}, "CENTER,WIDTH"},
        BadCase{"WindowNarrow", {"--window", "40,0.5"}, "at least 1"},
        BadCase{"PitchZero", {"--mode", "trilinear", "--pitch", "0"}, "positive"},
        BadCase{"PitchNegative", {"--mode", "trilinear", "--pitch=-1"}, "positive"},
        BadCase{"PitchText", {"--mode", "trilinear", "--pitch", "1mm"}, "positive"},
        BadCase{"PitchWithoutTrilinear", {"--pitch", "1"}, "--pitch applies to --mode trilinear"},
        BadCase{"CurveOnePoint", {"--curve", "1,2"}, "two or more points"},
        BadCase{"CurveOddNumbers", {"--curve", "1,2 3"}, "two or more points"},
        BadCase{"CurveCommaBetweenPoints", {"--curve", "1,2,3,4"}, "two or more points"},
        BadCase{"CurveSpaceInPoint", {"--curve", "1, 2 3,4"}, "two or more points"},
        BadCase{"CurveNotANumber", {"--curve", "1,2 nan,4"}, "two or more points"},
        BadCase{"LineAndCurve", {"--line", "1,2,3,4", "--curve", "1,2 3,4"}, "give one of them"},
        BadCase{"UnitsUnknown", {"--units", "cm"}, "px or mm"},
        BadCase{"SamplingUnknown", {"--sampling", "cubic"}, "nearest or linear"},
        BadCase{"SlabNegative", {"--slab", "-1"}, "0 or more"},
        BadCase{"SlabModeUnknown", {"--slab-mode", "sum"}, "max, min or mean"},
        BadCase{"CrossSectionsOneNumber", {"--cross-sections", "3"}, "STEP,WIDTH"},
        BadCase{"CrossSectionsZeroStep", {"--cross-sections", "0,10"}, "STEP,WIDTH"},
        BadCase{"FormatUnknown", {"--format", "jpg"}, "png, dcm, nii or nii.gz"},
        BadCase{"SlabWithTrilinear", {"--mode", "trilinear", "--slab", "2"}, "--slab needs --mode reformat"},
        BadCase{
            "CurveWithBezier", {"--mode", "bezier", "--curve", "1,2 3,4"}, "--curve needs --mode reformat"},
        BadCase{"Raw16ToDicom", {"--raw16", "-o", "a.dcm"}, "--raw16 applies to a PNG"},
        BadCase{"Raw16WithoutTrilinear", {"--mode", "bezier", "--raw16"}, "--raw16 applies"},
        BadCase{"FlagWithValue", {"--raw16=yes"}, "raw16 was given a disallowed flag override"},
        BadCase{"EmptyOutput", {"-o", ""}, "needs a file name"},
        BadCase{"OutputIsOverview", {"--overview", "section.png"}, "both be written"},
        BadCase{"GivenTwice", {"--mode", "linear", "--mode", "bezier"}, "--mode is given twice"},
        BadCase{"OutputTwiceBothSpellings", {"-o", "a.png", "--output", "b.png"}, "given twice"},
        BadCase{"TwoFolders", {"a", "b"}, "one input only"},
        BadCase{"SecondInputAfterDashes", {"a", "--", "-b"}, "\"-b\" follows \"a\""},
        BadCase{"EmptyFolder", {""}, "input name is empty"},
        BadCase{"MaxMemoryZero", {"--max-memory", "0"}, "positive size"},
        BadCase{"MaxMemoryUnknownUnit", {"--max-memory", "5X"}, "positive size"},
        BadCase{"MaxMemoryTwoUnits", {"--max-memory", "5KM"}, "positive size"},
        BadCase{"MaxMemoryOverflow", {"--max-memory", "1e308T"}, "positive size"},
        BadCase{"SeriesNumberZero", {"--output-series-number", "0"}, "from 1 to 2147483647"},
        BadCase{"SeriesNumberBeyondIs", {"--output-series-number", "2147483648"}, "from 1 to 2147483647"},
        BadCase{"RowsUnknown", {"--rows", "top"}, "head-up, first or last"},
        BadCase{"SeriesEmpty", {"f", "--series", ""}, "--series needs"},
        BadCase{"RecursiveWithoutFolder", {"--recursive"}, "need a FOLDER"},
        BadCase{"ListWithoutFolder", {"--list"}, "need a FOLDER"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.pszName); });

}  // namespace
}  // namespace mprtool
