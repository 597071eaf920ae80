#include "Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mprtool {
namespace {

tagOptions Parse(const std::vector<std::string>& vecArgs) {
  tagOptions options;
  std::string strError;
  EXPECT_TRUE(ParseOptions(vecArgs, &options, &strError)) << strError;
  return options;
}

// No arguments: the phantom, its diagonal, linear, section.png, no overview.
TEST(OptionsTest, DefaultsNeedNoArguments) {
  const tagOptions options = Parse({});
  EXPECT_TRUE(options.strFolder.empty());
  EXPECT_FALSE(options.bHasLine);
  EXPECT_EQ(options.nMode, MODE_LINEAR);
  EXPECT_FALSE(options.bHasWindow);
  EXPECT_FALSE(options.bHasPitch);
  EXPECT_FALSE(options.bRaw16);
  EXPECT_EQ(options.strOutput, "section.png");
  EXPECT_TRUE(options.strOverview.empty());
}

// Every option lands in its field, in either spelling of a value.
TEST(OptionsTest, EveryOptionIsTaken) {
  const tagOptions options =
      Parse({"series", "--line", "1,+2,-3,40", "--mode=trilinear", "--window", "-600,1500.5", "--pitch=0.5",
             "--raw16", "-o", "out.png", "--overview", "ov.png", "--recursive", "--list", "--series=2",
             "--rows", "last", "--max-memory", "1.5G"});
  EXPECT_EQ(options.strFolder, "series");
  ASSERT_TRUE(options.bHasLine);
  EXPECT_EQ(options.anLine[0], 1);
  EXPECT_EQ(options.anLine[1], 2);
  EXPECT_EQ(options.anLine[2], -3);
  EXPECT_EQ(options.anLine[3], 40);
  EXPECT_EQ(options.nMode, MODE_TRILINEAR);
  EXPECT_DOUBLE_EQ(options.dWindowCenter, -600.0);
  EXPECT_DOUBLE_EQ(options.dWindowWidth, 1500.5);
  EXPECT_DOUBLE_EQ(options.dPitch, 0.5);
  EXPECT_TRUE(options.bRaw16);
  EXPECT_EQ(options.strOutput, "out.png");
  EXPECT_EQ(options.strOverview, "ov.png");
  EXPECT_TRUE(options.bRecursive);
  EXPECT_TRUE(options.bList);
  EXPECT_EQ(options.strSeries, "2");
  EXPECT_EQ(options.nRows, ROWS_LAST);
  ASSERT_TRUE(options.bHasMaxMemory);
  EXPECT_DOUBLE_EQ(options.dMaxMemory, 1.5 * 1024 * 1024 * 1024);
}

// The reformat options land in their fields, and asking for what only the
// reformat API makes chooses it when no mode is given.
TEST(OptionsTest, ReformatOptionsChooseTheReformatMode) {
  const tagOptions options = Parse({"--curve", " 1.5,2 +3,-4.25  10,20 ", "--units", "mm", "--smooth",
                                    "--sampling", "nearest", "--slab", "2.5", "--slab-mode", "mean",
                                    "--cross-sections", "3,12", "--format", "nii.gz", "-o", "cuts"});
  EXPECT_EQ(options.nMode, MODE_REFORMAT);
  const tagReformatOptions& r = options.reformat;
  EXPECT_TRUE(r.bCurve);
  EXPECT_EQ(r.vecPath, (std::vector<double>{1.5, 2, 3, -4.25, 10, 20}));
  EXPECT_EQ(r.nUnits, UNITS_MM);
  EXPECT_TRUE(r.bSmooth);
  EXPECT_EQ(r.nSampling, SAMPLING_NEAREST);
  EXPECT_DOUBLE_EQ(r.dSlab, 2.5);
  EXPECT_EQ(r.nSlabMode, SLAB_MEAN);
  EXPECT_TRUE(r.bCrossSections);
  EXPECT_DOUBLE_EQ(r.dCutStep, 3.0);
  EXPECT_DOUBLE_EQ(r.dCutWidth, 12.0);
  EXPECT_EQ(r.nFormat, FORMAT_NIFTI_GZ);

  struct tagTrigger {
    std::vector<std::string> vecArgs;
    ESectionMode nMode;
  };
  const tagTrigger kTriggers[] = {{{"--line", "1,2,3,4"}, MODE_LINEAR},
                                  {{"--line", "1,2,3,4.5"}, MODE_REFORMAT},
                                  {{"--line", "1,2,3,4", "--units", "mm"}, MODE_REFORMAT},
                                  {{"--slab", "0"}, MODE_LINEAR},
                                  {{"--slab", "1"}, MODE_REFORMAT},
                                  {{"-o", "a.DCM"}, MODE_REFORMAT},
                                  {{"-o", "a.nii"}, MODE_REFORMAT},
                                  {{"-o", "-", "--format", "nii"}, MODE_REFORMAT},
                                  {{"--cross-sections", "1,2"}, MODE_REFORMAT}};
  for (const tagTrigger& t : kTriggers) {
    EXPECT_EQ(Parse(t.vecArgs).nMode, t.nMode) << t.vecArgs[0] << " " << t.vecArgs[1];
  }
  // An integer line still reaches the other modes, and cross-sections
  // without -o go to their folder.
  EXPECT_EQ(Parse({"--line", "1,2,3,4"}).anLine[3], 4);
  EXPECT_EQ(Parse({"--cross-sections", "1,2"}).strOutput, "cross-sections");
  EXPECT_EQ(Parse({"--cross-sections", "1,2", "-o", "c.dcm"}).strOutput, "c.dcm");
}

// Names of the output formats, by their ending in any case.
TEST(OptionsTest, FormatOfName) {
  struct tagName {
    const char* pszName;
    EOutputFormat nFormat;
    bool bHasExtension;
  };
  const tagName kNames[] = {{"a.png", FORMAT_PNG, true},
                            {"dir.x/a.PNG", FORMAT_PNG, true},
                            {"a.dcm", FORMAT_DICOM, true},
                            {"a.nii", FORMAT_NIFTI, true},
                            {"a.Nii.Gz", FORMAT_NIFTI_GZ, true},
                            {"a.gz", FORMAT_BY_NAME, true},
                            {"a.jpg", FORMAT_BY_NAME, true},
                            {".png", FORMAT_BY_NAME, false},
                            {"dir.png/cuts", FORMAT_BY_NAME, false},
                            {"-", FORMAT_BY_NAME, false}};
  for (const tagName& n : kNames) {
    bool bHasExtension = !n.bHasExtension;
    EXPECT_EQ(FormatOfName(n.pszName, &bHasExtension), n.nFormat) << n.pszName;
    EXPECT_EQ(bHasExtension, n.bHasExtension) << n.pszName;
  }
}

// Sizes are bytes or powers of 1024 by their letter, in either case.
TEST(OptionsTest, MemorySizesTakeUnits) {
  EXPECT_DOUBLE_EQ(Parse({"--max-memory", "4096"}).dMaxMemory, 4096.0);
  EXPECT_DOUBLE_EQ(Parse({"--max-memory", "10k"}).dMaxMemory, 10240.0);
  EXPECT_DOUBLE_EQ(Parse({"--max-memory", "512M"}).dMaxMemory, 512.0 * 1024 * 1024);
  EXPECT_DOUBLE_EQ(Parse({"--max-memory", "2T"}).dMaxMemory, 2.0 * 1024 * 1024 * 1024 * 1024);
  EXPECT_EQ(Parse({}).nRows, ROWS_HEAD_UP);
}

// "--" lets a folder start with a dash, a lone dash is a value; --help
// stops the other checks.
TEST(OptionsTest, DoubleDashEndsOptionsAndHelpWins) {
  EXPECT_EQ(Parse({"--", "-odd"}).strFolder, "-odd");
  EXPECT_EQ(Parse({"-o", "-", "--overview", "-odd.png"}).strOverview, "-odd.png");
  EXPECT_EQ(Parse({"--mode", "bezier", "--"}).nMode, MODE_BEZIER);
  EXPECT_TRUE(Parse({"--pitch", "2", "-h"}).bHelp);
  EXPECT_TRUE(Parse({"--version"}).bVersion);
}

struct tagBadCase {
  const char* pszName;
  std::vector<std::string> vecArgs;
  const char* pszExpected;  // part of the message
};

void PrintTo(const tagBadCase& c, std::ostream* pStream) { *pStream << c.pszName; }

class OptionsRejectTest : public ::testing::TestWithParam<tagBadCase> {};

// Each malformed command line is refused with a message naming the problem,
// and leaves the caller's options untouched.
TEST_P(OptionsRejectTest, RefusesWithMessage) {
  tagOptions options;
  options.strOutput = "untouched";
  std::string strError;
  EXPECT_FALSE(ParseOptions(GetParam().vecArgs, &options, &strError));
  EXPECT_NE(strError.find(GetParam().pszExpected), std::string::npos) << strError;
  EXPECT_EQ(strError.find('\n'), std::string::npos);
  EXPECT_EQ(options.strOutput, "untouched");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsRejectTest,
    ::testing::Values(
        tagBadCase{"UnknownOption", {"--colour"}, "unknown option \"--colour\""},
        tagBadCase{"UnknownShortOption", {"-x"}, "unknown option"},
        tagBadCase{"UnknownOptionBeforeValue", {"--zoom", "2"}, "unknown option \"--zoom\""},
        tagBadCase{"LineMissingValue", {"--line"}, "--line: 1 required X0,Y0,X1,Y1 missing"},
        tagBadCase{"EmptyInlineValue", {"--pitch="}, "--pitch: 1 required MM missing"},
        tagBadCase{"LineThreeNumbers", {"--line", "1,2,3"}, "four numbers"},
        tagBadCase{"LineFiveNumbers", {"--line", "1,2,3,4,5"}, "four numbers"},
        tagBadCase{"FractionWithOldMode",
                   {"--mode", "linear", "--line", "1.5,2,3,4"},
                   "a sub-pixel --line needs --mode reformat"},
        tagBadCase{"LineSpaces", {"--line", "1, 2,3,4"}, "four numbers"},
        tagBadCase{"LineEmptyField", {"--line", "1,,3,4"}, "four numbers"},
        tagBadCase{"LineOverflow", {"--line", "1,2,3,1e999"}, "four numbers"},
        tagBadCase{"LineDoubleSign", {"--line", "+-1,2,3,4"}, "four numbers"},
        tagBadCase{"ModeUnknown", {"--mode", "cubic"}, "linear, bezier, trilinear or reformat"},
        tagBadCase{"ModeCase", {"--mode", "Linear"}, "linear, bezier, trilinear or reformat"},
        tagBadCase{"WindowOneNumber", {"--window", "40"}, "CENTER,WIDTH"},
        tagBadCase{"WindowNotANumber", {"--window", "nan,400"}, "CENTER,WIDTH"},
        tagBadCase{"WindowInfinite", {"--window", "40,inf"}, "CENTER,WIDTH"},
        tagBadCase{"WindowNarrow", {"--window", "40,0.5"}, "at least 1"},
        tagBadCase{"PitchZero", {"--mode", "trilinear", "--pitch", "0"}, "positive"},
        tagBadCase{"PitchNegative", {"--mode", "trilinear", "--pitch=-1"}, "positive"},
        tagBadCase{"PitchText", {"--mode", "trilinear", "--pitch", "1mm"}, "positive"},
        tagBadCase{"PitchWithoutTrilinear", {"--pitch", "1"}, "--pitch applies to --mode trilinear"},
        tagBadCase{"CurveOnePoint", {"--curve", "1,2"}, "two or more points"},
        tagBadCase{"CurveOddNumbers", {"--curve", "1,2 3"}, "two or more points"},
        tagBadCase{"CurveCommaBetweenPoints", {"--curve", "1,2,3,4"}, "two or more points"},
        tagBadCase{"CurveSpaceInPoint", {"--curve", "1, 2 3,4"}, "two or more points"},
        tagBadCase{"CurveNotANumber", {"--curve", "1,2 nan,4"}, "two or more points"},
        tagBadCase{"LineAndCurve", {"--line", "1,2,3,4", "--curve", "1,2 3,4"}, "give one of them"},
        tagBadCase{"UnitsUnknown", {"--units", "cm"}, "px or mm"},
        tagBadCase{"SamplingUnknown", {"--sampling", "bicubic"}, "nearest, linear or cubic"},
        tagBadCase{"SlabNegative", {"--slab", "-1"}, "0 or more"},
        tagBadCase{"SlabModeUnknown", {"--slab-mode", "sum"}, "max, min or mean"},
        tagBadCase{"CrossSectionsOneNumber", {"--cross-sections", "3"}, "STEP,WIDTH"},
        tagBadCase{"CrossSectionsZeroStep", {"--cross-sections", "0,10"}, "STEP,WIDTH"},
        tagBadCase{"FormatUnknown", {"--format", "jpg"}, "png, dcm, nii or nii.gz"},
        tagBadCase{
            "SlabWithTrilinear", {"--mode", "trilinear", "--slab", "2"}, "--slab needs --mode reformat"},
        tagBadCase{
            "CurveWithBezier", {"--mode", "bezier", "--curve", "1,2 3,4"}, "--curve needs --mode reformat"},
        tagBadCase{"Raw16ToDicom", {"--raw16", "-o", "a.dcm"}, "--raw16 applies to a PNG"},
        tagBadCase{"Raw16WithoutTrilinear", {"--mode", "bezier", "--raw16"}, "--raw16 applies"},
        tagBadCase{"FlagWithValue", {"--raw16=yes"}, "raw16 was given a disallowed flag override"},
        tagBadCase{"EmptyOutput", {"-o", ""}, "needs a file name"},
        tagBadCase{"OutputIsOverview", {"--overview", "section.png"}, "both be written"},
        tagBadCase{"GivenTwice", {"--mode", "linear", "--mode", "bezier"}, "--mode is given twice"},
        tagBadCase{"OutputTwiceBothSpellings", {"-o", "a.png", "--output", "b.png"}, "given twice"},
        tagBadCase{"TwoFolders", {"a", "b"}, "one input only"},
        tagBadCase{"SecondInputAfterDashes", {"a", "--", "-b"}, "\"-b\" follows \"a\""},
        tagBadCase{"EmptyFolder", {""}, "input name is empty"},
        tagBadCase{"MaxMemoryZero", {"--max-memory", "0"}, "positive size"},
        tagBadCase{"MaxMemoryUnknownUnit", {"--max-memory", "5X"}, "positive size"},
        tagBadCase{"MaxMemoryTwoUnits", {"--max-memory", "5KM"}, "positive size"},
        tagBadCase{"MaxMemoryOverflow", {"--max-memory", "1e308T"}, "positive size"},
        tagBadCase{"SeriesNumberZero", {"--output-series-number", "0"}, "from 1 to 2147483647"},
        tagBadCase{"SeriesNumberBeyondIs", {"--output-series-number", "2147483648"}, "from 1 to 2147483647"},
        tagBadCase{"RowsUnknown", {"--rows", "top"}, "head-up, first or last"},
        tagBadCase{"SeriesEmpty", {"f", "--series", ""}, "--series needs"},
        tagBadCase{"RecursiveWithoutFolder", {"--recursive"}, "need a FOLDER"},
        tagBadCase{"ListWithoutFolder", {"--list"}, "need a FOLDER"}),
    [](const ::testing::TestParamInfo<tagBadCase>& info) { return std::string(info.param.pszName); });

}  // namespace
}  // namespace mprtool
