// Whole runs of mpr-reslice on DICOM series written with GDCM: what it
// writes is what libmpr gives for the same stack, and every bad input is one
// line on standard error, exit status 2 and no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <mpr/series/Assembly.h>
#include <mpr/series/Phantom.h>
#include <mpr/series/Windowing.h>

#include "Array.h"
#include "DicomSeriesWriter.h"
#include "MPRAPI.h"
#include "MetaMatrix.h"
#include "PngDecoding.h"
#include "ToolProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr double kRowPitch = MPR_ROW_PITCH;

// A stack of slices with 1 mm square pixels, 2 mm apart, whose stored
// values cover the byte range (0 to 255 unsigned, -128 to 127 signed) so
// that a window of that range shows them unchanged.
struct Stack {
  int nWidth = 40;
  int nHeight = 30;
  bool bSigned = false;
  double dSpacing = 2.0;
  std::vector<std::vector<std::uint16_t>> slices;
};

Stack MakeStack(int nCount, bool bSigned) {
  Stack stack;
  stack.bSigned = bSigned;
  for (int k = 0; k < nCount; ++k) {
    std::vector<std::uint16_t> slice(static_cast<std::size_t>(stack.nWidth) * stack.nHeight);
    for (int y = 0; y < stack.nHeight; ++y) {
      for (int x = 0; x < stack.nWidth; ++x) {
        int nValue = (3 * x + 5 * y + 17 * k + (x * y * k) % 11 * 4) % 256;
        slice[static_cast<std::size_t>(y) * stack.nWidth + x] =
            static_cast<std::uint16_t>(bSigned ? nValue - 128 : nValue);
      }
    }
    stack.slices.push_back(slice);
  }
  stack.slices.front().front() = static_cast<std::uint16_t>(bSigned ? -128 : 0);
  stack.slices.back().back() = static_cast<std::uint16_t>(bSigned ? 127 : 255);
  return stack;
}

// The window that shows the stack's values unchanged as bytes.
std::string IdentityWindow(const Stack& stack) { return stack.bSigned ? "0,256" : "128,256"; }

std::uint8_t AsByte(const Stack& stack, std::uint16_t stored) {
  return static_cast<std::uint8_t>(stack.bSigned ? static_cast<std::int16_t>(stored) + 128 : stored);
}

struct Image {
  int nWidth = 0;
  int nHeight = 0;
  std::vector<std::uint16_t> vecSamples;
};

// What MPRRebuild gives for the stack's bytes (pfnGrey maps a stored value
// to its byte), with the spacing scaled to one row per pixel as the tool does.
Image LibraryGrey(const Stack& stack, CPoint ptStart, CPoint ptEnd, B_Style nStyle,
                  const std::function<std::uint8_t(std::uint16_t)>& grey) {
  std::vector<std::vector<unsigned char>> bytes;
  CPtrList sliceLst;
  for (const std::vector<std::uint16_t>& slice : stack.slices) {
    bytes.emplace_back(slice.size());
    std::transform(slice.begin(), slice.end(), bytes.back().begin(), grey);
  }
  for (std::vector<unsigned char>& slice : bytes) {
    sliceLst.AddTail(slice.data());
  }
  CMPR mpr;
  std::unique_ptr<unsigned char[]> pImage(
      mpr.MPRRebuild(ptStart, ptEnd, static_cast<int>(stack.slices.size()), stack.dSpacing * kRowPitch,
                     &sliceLst, stack.nWidth, stack.nHeight, nStyle));
  Image image;
  if (pImage != nullptr) {
    image.nWidth = mpr.m_nWidth;
    image.nHeight = mpr.m_nHeight;
    image.vecSamples.assign(pImage.get(),
                            pImage.get() + static_cast<std::size_t>(mpr.m_nWidth) * mpr.m_nHeight);
  }
  return image;
}

// What LineMPR16 gives for the stack's stored values, rows pitch mm apart.
Image LibraryTrilinear(const Stack& stack, CPoint ptStart, CPoint ptEnd, double pitch) {
  std::vector<std::unique_ptr<MetaMatrix>> matrices;
  Array<MetaMatrix*> matrixArray;
  for (const std::vector<std::uint16_t>& slice : stack.slices) {
    matrices.push_back(std::make_unique<MetaMatrix>(stack.nWidth, stack.nHeight, 16, stack.bSigned ? 1 : 0));
    std::copy(slice.begin(), slice.end(), reinterpret_cast<std::uint16_t*>(matrices.back()->GetPixelData()));
    matrixArray.Add(matrices.back().get());
  }
  CMPR mpr;
  const unsigned short* pResult =
      mpr.LineMPR16(ptStart, ptEnd, stack.dSpacing, pitch, stack.nWidth, stack.nHeight, &matrixArray);
  Image image;
  if (pResult != nullptr) {
    image.nWidth = mpr.m_nWidth;
    image.nHeight = mpr.m_nHeight;
    image.vecSamples.assign(pResult, pResult + static_cast<std::size_t>(mpr.m_nWidth) * mpr.m_nHeight);
  }
  return image;
}

class ToolRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char acTemplate[] = "/tmp/mpr-tool-XXXXXX";
    ASSERT_NE(::mkdtemp(acTemplate), nullptr);
    root_ = acTemplate;
    series_ = root_ / "series";
    out_ = root_ / "out";
    fs::create_directories(series_);
    fs::create_directories(out_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes the stack into series_ (or folder), one file per slice, the
  // files named and numbered in a shuffled order so that neither tells the
  // stack order. adjust may change each slice before it is written.
  void WriteStack(const Stack& stack, const std::function<void(tagTestSlice*, int)>& adjust = nullptr,
                  const fs::path& folder = fs::path()) {
    const fs::path target = folder.empty() ? series_ : folder;
    fs::create_directories(target);
    const int nCount = static_cast<int>(stack.slices.size());
    std::vector<int> order(static_cast<std::size_t>(nCount));
    for (int i = 0; i < nCount; ++i) {
      order[static_cast<std::size_t>(i)] = i;
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (int i = 0; i < nCount; ++i) {
      const int k = order[static_cast<std::size_t>(i)];
      tagTestSlice slice;
      slice.nWidth = stack.nWidth;
      slice.nHeight = stack.nHeight;
      slice.bSigned = stack.bSigned;
      slice.vecPixels = stack.slices[static_cast<std::size_t>(k)];
      slice.adPosition[0] = -20;
      slice.adPosition[1] = -15;
      slice.adPosition[2] = 7.5 + k * stack.dSpacing;
      slice.nInstance = nCount - i;
      if (adjust) {
        adjust(&slice, k);
      }
      char acName[32];
      std::snprintf(acName, sizeof(acName), "img%03d.dcm", i);
      ASSERT_TRUE(WriteDicomSlice((target / acName).string(), slice));
    }
  }

  // With the library's own row order (first slice at the top), which the
  // comparisons with its images assume; HeadUpTest checks the default.
  ToolRun Run(const std::vector<std::string>& args) {
    std::vector<std::string> withOrder = args;
    withOrder.insert(withOrder.end(), {"--rows", "first"});
    return RunTool(withOrder, out_.string());
  }

  Image ReadOutput(const std::string& nameText, int nBitDepth = 8, int nChannels = 1) {
    tagDecodedPng png;
    EXPECT_TRUE(ReadPng((out_ / nameText).string(), &png)) << nameText;
    EXPECT_EQ(png.nBitDepth, nBitDepth);
    EXPECT_EQ(png.nChannels, nChannels);
    return Image{png.nWidth, png.nHeight, png.vecSamples};
  }

  bool OutIsEmpty() const { return fs::is_empty(out_); }

  fs::path root_;
  fs::path series_;
  fs::path out_;
};

void ExpectSameImage(const Image& actual, const Image& expected) {
  ASSERT_GT(expected.nWidth, 0);
  EXPECT_EQ(actual.nWidth, expected.nWidth);
  EXPECT_EQ(actual.nHeight, expected.nHeight);
  ASSERT_EQ(actual.vecSamples.size(), expected.vecSamples.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < actual.vecSamples.size(); ++i) {
    differing += actual.vecSamples[i] != expected.vecSamples[i] ? 1 : 0;
  }
  EXPECT_EQ(differing, 0u) << "of " << actual.vecSamples.size() << " samples";
}

struct ModeCase {
  const char* pszMode;
  bool bSigned;
};

void PrintTo(const ModeCase& c, std::ostream* pStream) {
  *pStream << c.pszMode << (c.bSigned ? " signed" : " unsigned");
}

class SectionMatchesLibraryTest : public ToolRunTest, public ::testing::WithParamInterface<ModeCase> {};

// Slices given out of order, unsigned or signed, come out as the library's
// section of the sorted stack, in every mode.
TEST_P(SectionMatchesLibraryTest, SameAsLibraryOnSortedStack) {
  const Stack stack = MakeStack(8, GetParam().bSigned);
  WriteStack(stack);
  const std::string modeName = GetParam().pszMode;
  const ToolRun run = Run({series_.string(), "--line", "3,4,35,25", "--mode", modeName, "--window",
                           IdentityWindow(stack), "-o", "section.png"});
  ASSERT_TRUE(run.exited);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("8 slices of 40x30, 2 mm apart"), std::string::npos) << run.out;
  Image expected;
  if (modeName == "trilinear") {
    expected = LibraryTrilinear(stack, CPoint(3, 4), CPoint(35, 25), 1.0);
    for (std::uint16_t& sample : expected.vecSamples) {
      sample = AsByte(stack, sample);
    }
  } else {
    expected = LibraryGrey(stack, CPoint(3, 4), CPoint(35, 25), modeName == "bezier" ? B_Beizier : B_Line,
                           [&](std::uint16_t n) { return AsByte(stack, n); });
  }
  ExpectSameImage(ReadOutput("section.png"), expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, SectionMatchesLibraryTest,
                         ::testing::Values(ModeCase{"linear", false}, ModeCase{"linear", true},
                                           ModeCase{"bezier", false}, ModeCase{"bezier", true},
                                           ModeCase{"trilinear", false}, ModeCase{"trilinear", true}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                           return std::string(info.param.pszMode) +
                                  (info.param.bSigned ? "Signed" : "Unsigned");
                         });

// --raw16 writes LineMPR16's 16-bit result itself, rows --pitch apart;
// signed values shifted by 32768 into PNG's unsigned range, as its text says.
TEST_F(ToolRunTest, Raw16IsLibraryResult) {
  Stack stack = MakeStack(6, true);
  for (std::vector<std::uint16_t>& slice : stack.slices) {
    for (std::uint16_t& nValue : slice) {
      nValue = static_cast<std::uint16_t>(static_cast<std::int16_t>(nValue) * 9 - 300);  // -1452 to 843
    }
  }
  WriteStack(stack);
  const ToolRun run =
      Run({series_.string(), "--mode", "trilinear", "--raw16", "--pitch", "0.7", "--line", "39,0,0,29"});
  ASSERT_EQ(run.status, 0) << run.err;
  Image expected = LibraryTrilinear(stack, CPoint(39, 0), CPoint(0, 29), 0.7);
  for (std::uint16_t& nValue : expected.vecSamples) {
    nValue = static_cast<std::uint16_t>(static_cast<std::int16_t>(nValue) + 32768);
  }
  ExpectSameImage(ReadOutput("section.png", 16), expected);
  tagDecodedPng png;
  ASSERT_TRUE(ReadPng((out_ / "section.png").string(), &png));
  EXPECT_NE(png.strComment.find("shifted by 32768"), std::string::npos) << png.strComment;
}

// Without --window the series' own window is used, and without one in the
// files the range of the values.
TEST_F(ToolRunTest, DefaultWindowFromSeriesThenRange) {
  const Stack stack = MakeStack(5, false);
  WriteStack(stack, [](tagTestSlice* slice, int) {
    slice->bHasWindow = true;
    slice->dWindowCenter = 64;
    slice->dWindowWidth = 128;
  });
  ToolRun run = Run({series_.string(), "--line", "0,0,39,29", "-o", "own.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Centre 64, width 128: 0 and below black, above 127 white, v * 255 / 127 between.
  ExpectSameImage(ReadOutput("own.png"),
                  LibraryGrey(stack, CPoint(0, 0), CPoint(39, 29), B_Line, [](std::uint16_t n) {
                    return static_cast<std::uint8_t>(n > 127 ? 255 : std::lround(n * 255.0 / 127.0));
                  }));

  fs::remove_all(series_);
  WriteStack(stack);
  run = Run({series_.string(), "--line", "0,0,39,29", "-o", "range.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectSameImage(ReadOutput("range.png"),
                  LibraryGrey(stack, CPoint(0, 0), CPoint(39, 29), B_Line,
                              [](std::uint16_t n) { return static_cast<std::uint8_t>(n); }));
}

// An RLE-compressed series reads as the same stack as an uncompressed one.
TEST_F(ToolRunTest, CompressedSeriesDecodes) {
  const Stack stack = MakeStack(5, true);
  WriteStack(stack, [](tagTestSlice* slice, int) { slice->bRleCompressed = true; });
  const ToolRun run = Run({series_.string(), "--window", IdentityWindow(stack)});
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectSameImage(ReadOutput("section.png"), LibraryGrey(stack, CPoint(0, 0), CPoint(39, 29), B_Line,
                                                         [&](std::uint16_t n) { return AsByte(stack, n); }));
}

// One byte per pixel reads as the same values; MONOCHROME1 shows them
// inverted, in the 8-bit modes and in trilinear alike.
TEST_F(ToolRunTest, EightBitAndInvertedSeries) {
  const Stack stack = MakeStack(6, true);
  WriteStack(
      stack, [](tagTestSlice* slice, int) { slice->bEightBit = true; }, root_ / "bytes");
  WriteStack(
      stack, [](tagTestSlice* slice, int) { slice->bInverted = true; }, root_ / "inverted");
  ToolRun run = Run({(root_ / "bytes").string(), "--window", IdentityWindow(stack), "-o", "bytes.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectSameImage(ReadOutput("bytes.png"), LibraryGrey(stack, CPoint(0, 0), CPoint(39, 29), B_Line,
                                                       [&](std::uint16_t n) { return AsByte(stack, n); }));
  run = Run({(root_ / "inverted").string(), "--window", IdentityWindow(stack), "-o", "inverted.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectSameImage(ReadOutput("inverted.png"),
                  LibraryGrey(stack, CPoint(0, 0), CPoint(39, 29), B_Line, [&](std::uint16_t n) {
                    return static_cast<std::uint8_t>(255 - AsByte(stack, n));
                  }));
  run = Run({(root_ / "inverted").string(), "--window", IdentityWindow(stack), "--mode", "trilinear", "-o",
             "trilinear.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  Image expected = LibraryTrilinear(stack, CPoint(0, 0), CPoint(39, 29), 1.0);
  for (std::uint16_t& sample : expected.vecSamples) {
    sample = static_cast<std::uint16_t>(255 - AsByte(stack, sample));
  }
  ExpectSameImage(ReadOutput("trilinear.png"), expected);
}

// Rows stand for as many millimetres as columns: with 0.5 mm between
// columns and 1 mm between rows, a horizontal section has twice the rows of
// a vertical one, and the PNG says what a pixel measures.
TEST_F(ToolRunTest, NonSquarePixelsKeepProportions) {
  const Stack stack = MakeStack(8, false);
  WriteStack(stack, [](tagTestSlice* slice, int) { slice->dColumnSpacing = 0.5; });
  ToolRun run = Run({series_.string(), "--line", "0,10,39,10", "-o", "across.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  run = Run({series_.string(), "--line", "10,0,10,29", "-o", "down.png", "--mode", "trilinear"});
  ASSERT_EQ(run.status, 0) << run.err;
  tagDecodedPng across;
  tagDecodedPng down;
  ASSERT_TRUE(ReadPng((out_ / "across.png").string(), &across));
  ASSERT_TRUE(ReadPng((out_ / "down.png").string(), &down));
  EXPECT_EQ(across.nWidth, 40);
  EXPECT_EQ(across.nHeight, 7 * 4 + 1);  // 14 mm of stack in 0.5 mm rows
  EXPECT_NEAR(across.dPixelWidthMm, 0.5 * 39.0 / 39.0, 1e-3);
  EXPECT_NEAR(across.dPixelHeightMm, 0.5, 1e-3);
  EXPECT_EQ(down.nWidth, 30);
  EXPECT_EQ(down.nHeight, 7 * 2 + 1);  // in 1 mm rows
  EXPECT_NEAR(down.dPixelHeightMm, 1.0, 1e-3);
}

// The 8-bit reslices give every slice a whole number of rows: slices 3.9
// pixels apart get 4 rows each, so the slices fill the whole section (no
// empty band below them) and a row is 0.975 mm; 1.5 pixels apart get 2
// rows, which is far enough from a pixel to be told.
TEST_F(ToolRunTest, WholeRowsPerSliceInEightBitModes) {
  Stack stack = MakeStack(20, false);
  stack.dSpacing = 3.9;
  WriteStack(stack);
  ToolRun run = Run({series_.string(), "--window", IdentityWindow(stack), "--line", "0,5,39,5"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  Stack asHanded = stack;
  asHanded.dSpacing = 4.0;
  const Image expected = LibraryGrey(asHanded, CPoint(0, 5), CPoint(39, 5), B_Line,
                                     [](std::uint16_t n) { return static_cast<std::uint8_t>(n); });
  EXPECT_EQ(expected.nHeight, 19 * 4 + 1);
  ExpectSameImage(ReadOutput("section.png"), expected);
  tagDecodedPng png;
  ASSERT_TRUE(ReadPng((out_ / "section.png").string(), &png));
  EXPECT_NEAR(png.dPixelHeightMm, 0.975, 1e-3);

  fs::remove_all(series_);
  stack.dSpacing = 1.5;
  WriteStack(stack);
  run = Run({series_.string(), "--mode", "bezier", "-o", "coarse.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(
      run.err.find("warning: the 8-bit modes give each slice a whole number of rows: 2 rows of 0.75 mm"),
      std::string::npos)
      << run.err;
  EXPECT_EQ(ReadOutput("coarse.png").nHeight, 19 * 2 + 1);
}

// With no folder the built-in phantom is resliced along its diagonal: the
// section is the library's for the phantom windowed with its own window,
// and the overview shows the middle slice with the line's start marked.
TEST_F(ToolRunTest, PhantomByDefault) {
  const ToolRun run = Run({"--overview", "overview.png"});
  ASSERT_TRUE(run.exited);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  EXPECT_NE(run.out.find("built-in phantom: 100 slices of 320x320, 2.25 mm apart"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("mode linear"), std::string::npos) << run.out;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);

  mpr::series::Series series;
  std::string errorText;
  ASSERT_TRUE(mpr::series::AssembleSlices(mpr::series::MakeHeadPhantom(), "phantom", &series, &errorText))
      << errorText;
  Stack stack;
  stack.nWidth = 320;
  stack.nHeight = 320;
  stack.dSpacing = 2.25 / 0.75;  // in pixels, as the tool hands it over
  for (const mpr::series::Slice& slice : series.slices) {
    stack.slices.push_back(slice.pixels);
  }
  ExpectSameImage(ReadOutput("section.png"),
                  LibraryGrey(stack, CPoint(0, 0), CPoint(319, 319), B_Line, [](std::uint16_t n) {
                    return mpr::series::WindowToByte(static_cast<std::int16_t>(n), {40, 100});
                  }));
  const Image overview = ReadOutput("overview.png", 8, 3);
  EXPECT_EQ(overview.nWidth, 320);
  EXPECT_EQ(overview.nHeight, 320);
  EXPECT_EQ(overview.vecSamples[1], 255);  // the green start mark at (0, 0)
}

struct BadInput {
  const char* pszName;
  std::function<void(ToolRunTest*)> prepare;
  std::function<std::vector<std::string>(const ToolRunTest&)> makeArgs;
  const char* pszExpected;
};

void PrintTo(const BadInput& c, std::ostream* pStream) { *pStream << c.pszName; }

class BadInputTest : public ToolRunTest, public ::testing::WithParamInterface<BadInput> {
 public:
  void Write(const Stack& stack, const std::function<void(tagTestSlice*, int)>& adjust = nullptr) {
    WriteStack(stack, adjust);
  }
  const fs::path& Series() const { return series_; }
  const fs::path& Root() const { return root_; }
};

// Each bad input is one line on standard error naming the problem, exit
// status 2, and no file in the output folder (nor a temporary one).
TEST_P(BadInputTest, OneLineStatusTwoNoFile) {
  GetParam().prepare(this);
  const ToolRun run = Run(GetParam().makeArgs(*this));
  ASSERT_TRUE(run.exited) << "crashed";
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.rfind("mpr-reslice: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(GetParam().pszExpected), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_TRUE(OutIsEmpty());
}

std::vector<std::string> SeriesArgs(const ToolRunTest& test) {
  return {static_cast<const BadInputTest&>(test).Series().string()};
}

void WriteGood(ToolRunTest* test) { static_cast<BadInputTest*>(test)->Write(MakeStack(6, false)); }

std::function<std::vector<std::string>(const ToolRunTest&)> SeriesWith(const std::vector<std::string>& more) {
  return [more](const ToolRunTest& test) {
    std::vector<std::string> args = SeriesArgs(test);
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
}

void Truncate(const fs::path& path, std::uintmax_t nSize) { fs::resize_file(path, nSize); }

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    ::testing::Values(
        BadInput{"MissingFolder", [](ToolRunTest*) {},
                 [](const ToolRunTest& t) {
                   return std::vector<std::string>{
                       (static_cast<const BadInputTest&>(t).Root() / "nowhere").string()};
                 },
                 "does not exist"},
        BadInput{
            "FileNeitherDicomNorNifti",
            [](ToolRunTest* p) { std::ofstream(static_cast<BadInputTest*>(p)->Series() / "a.txt") << "x"; },
            [](const ToolRunTest& t) {
              return std::vector<std::string>{
                  (static_cast<const BadInputTest&>(t).Series() / "a.txt").string()};
            },
            "is neither a DICOM image nor a NIfTI file"},
        BadInput{"EmptyFolder", [](ToolRunTest*) {}, SeriesArgs, "no DICOM images in the folder"},
        BadInput{"NoImagesAmongFiles",
                 [](ToolRunTest* p) {
                   std::ofstream(static_cast<BadInputTest*>(p)->Series() / "notes.txt") << "not an image\n";
                 },
                 SeriesArgs, "(1 other files)"},
        BadInput{"MixedSizes",
                 [](ToolRunTest* p) {
                   Stack stack = MakeStack(6, false);
                   stack.slices[4].resize(static_cast<std::size_t>(40) * 31);
                   static_cast<BadInputTest*>(p)->Write(stack, [](tagTestSlice* s, int k) {
                     if (k == 4) s->nHeight = 31;
                   });
                 },
                 SeriesArgs, "slices of different sizes"},
        BadInput{"GapInSpacing",
                 [](ToolRunTest* p) {
                   static_cast<BadInputTest*>(p)->Write(MakeStack(6, false), [](tagTestSlice* s, int k) {
                     if (k >= 3) s->adPosition[2] += 2.0;
                   });
                 },
                 // Refused only where a mode that steps evenly is asked
                 // for; by default such a series is reformatted.
                 SeriesWith({"--mode", "linear"}), "--mode linear needs evenly spaced slices"},
        // Half the slices turned: no plane is the stack's, so none is left
        // out as a localizer.
        BadInput{"NotParallel",
                 [](ToolRunTest* p) {
                   static_cast<BadInputTest*>(p)->Write(MakeStack(6, false), [](tagTestSlice* s, int k) {
                     if (k >= 3) {
                       s->adOrientation[0] = std::cos(0.1);
                       s->adOrientation[2] = std::sin(0.1);
                     }
                   });
                 },
                 SeriesArgs, "not parallel"},
        BadInput{"NoSuchSeries",
                 [](ToolRunTest* p) {
                   static_cast<BadInputTest*>(p)->Write(MakeStack(6, false), [](tagTestSlice* s, int k) {
                     if (k == 1) s->strSeriesUid = "1.2.3.4";
                   });
                 },
                 SeriesWith({"--series", "3"}), "there is no series 3: the folder holds 2"},
        BadInput{"NoSeriesOfUid", WriteGood, SeriesWith({"--series", "1.2.3.4"}),
                 "no series has the UID 1.2.3.4"},
        BadInput{"SingleSlice",
                 [](ToolRunTest* p) { static_cast<BadInputTest*>(p)->Write(MakeStack(1, false)); },
                 SeriesArgs, "only one image"},
        BadInput{"LineOutside", WriteGood, SeriesWith({"--line", "0,0,40,10"}),
                 "the line 0,0,40,10 leaves the 40x30 slice"},
        BadInput{"LineNegative", WriteGood, SeriesWith({"--line", "5,-1,20,10"}), "leaves the 40x30 slice"},
        BadInput{"MalformedLine", WriteGood, SeriesWith({"--line", "1,2,3"}), "four numbers"},
        BadInput{"UnknownOption", WriteGood, SeriesWith({"--fast"}), "unknown option \"--fast\""},
        BadInput{"PitchWithoutTrilinear", WriteGood, SeriesWith({"--pitch", "1"}), "--pitch applies"},
        BadInput{"TrilinearTooFewSlices",
                 [](ToolRunTest* p) { static_cast<BadInputTest*>(p)->Write(MakeStack(3, false)); },
                 SeriesWith({"--mode", "trilinear"}), "needs at least 4 slices"},
        BadInput{"SlicesCloserThanPixels",
                 [](ToolRunTest* p) {
                   Stack stack = MakeStack(6, false);
                   stack.dSpacing = 0.4;
                   static_cast<BadInputTest*>(p)->Write(stack);
                 },
                 SeriesArgs, "less than half the 1 mm pixels"},
        BadInput{"DamagedSlice",
                 [](ToolRunTest* p) {
                   WriteGood(p);
                   const fs::path file = static_cast<BadInputTest*>(p)->Series() / "img002.dcm";
                   Truncate(file, fs::file_size(file) - 1000);
                 },
                 SeriesArgs, "img002.dcm"},
        BadInput{"OutputFolderMissing", WriteGood, SeriesWith({"-o", "no/such/section.png"}), "cannot write"},
        BadInput{"OutputIsFolder",
                 [](ToolRunTest* p) {
                   WriteGood(p);
                   fs::create_directory(static_cast<BadInputTest*>(p)->Root() / "folder.png");
                 },
                 [](const ToolRunTest& test) {
                   std::vector<std::string> args = SeriesArgs(test);
                   args.push_back("-o");
                   args.push_back((static_cast<const BadInputTest&>(test).Root() / "folder.png").string());
                   return args;
                 },
                 "cannot write"},
        BadInput{"OverviewOnSection", WriteGood, SeriesWith({"-o", "a.png", "--overview", "./a.png"}),
                 "both be written"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.pszName); });

// Files that are no DICOM images are skipped and counted; the series is read.
TEST_F(ToolRunTest, SkipsOtherFiles) {
  WriteStack(MakeStack(4, false));
  std::ofstream(series_ / "README.txt") << "scanned on a Tuesday\n";
  { std::ofstream empty(series_ / "empty"); }
  const ToolRun run = Run({series_.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("(2 other files skipped)"), std::string::npos) << run.out;
}

// Whatever a slice file holds (cut short anywhere, bytes overwritten), the
// tool either reslices or refuses with status 2 and one line: it never
// crashes and never leaves a file when it refuses.
TEST_F(ToolRunTest, DamagedFilesNeverCrash) {
  const Stack stack = MakeStack(5, true);
  const fs::path pristine = root_ / "pristine";
  WriteStack(stack, nullptr, pristine);
  const fs::path victim = "img001.dcm";
  const std::uintmax_t nSize = fs::file_size(pristine / victim);
  std::mt19937 random(20240611);
  for (int trial = 0; trial < 24; ++trial) {
    fs::remove_all(series_);
    fs::copy(pristine, series_);
    if (trial < 8) {
      const std::uintmax_t cuts[] = {0, 64, 128, 132, 200, 300, nSize / 2, nSize - 1};
      Truncate(series_ / victim, cuts[trial]);
    } else {
      std::fstream file(series_ / victim, std::ios::in | std::ios::out | std::ios::binary);
      // Bytes of the header (the first few hundred) or anywhere at all.
      const std::uintmax_t range = trial % 2 == 0 ? std::min<std::uintmax_t>(nSize, 600) : nSize;
      for (int n = 0; n < 6; ++n) {
        file.seekp(static_cast<std::streamoff>(random() % range));
        file.put(static_cast<char>(random() & 0xFF));
      }
    }
    const ToolRun run = Run({series_.string(), "-o", "damaged.png"});
    ASSERT_TRUE(run.exited) << "trial " << trial << " crashed";
    ASSERT_TRUE(run.status == 0 || run.status == 2) << "trial " << trial << ": " << run.err;
    if (run.status == 2) {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_EQ(run.err.find("reading process stopped"), std::string::npos) << run.err;
      EXPECT_TRUE(OutIsEmpty()) << "trial " << trial;
    } else {
      EXPECT_TRUE(fs::exists(out_ / "damaged.png"));
      fs::remove(out_ / "damaged.png");
    }
  }
}

}  // namespace
