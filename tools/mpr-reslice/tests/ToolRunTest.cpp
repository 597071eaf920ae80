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
struct tagStack {
  int nWidth = 40;
  int nHeight = 30;
  bool bSigned = false;
  double dSpacing = 2.0;
  std::vector<std::vector<std::uint16_t>> vecSlices;
};

tagStack MakeStack(int nCount, bool bSigned) {
  tagStack stack;
  stack.bSigned = bSigned;
  for (int k = 0; k < nCount; ++k) {
    std::vector<std::uint16_t> vecSlice(static_cast<std::size_t>(stack.nWidth) * stack.nHeight);
    for (int y = 0; y < stack.nHeight; ++y) {
      for (int x = 0; x < stack.nWidth; ++x) {
        int nValue = (3 * x + 5 * y + 17 * k + (x * y * k) % 11 * 4) % 256;
        vecSlice[static_cast<std::size_t>(y) * stack.nWidth + x] =
            static_cast<std::uint16_t>(bSigned ? nValue - 128 : nValue);
      }
    }
    stack.vecSlices.push_back(vecSlice);
  }
  stack.vecSlices.front().front() = static_cast<std::uint16_t>(bSigned ? -128 : 0);
  stack.vecSlices.back().back() = static_cast<std::uint16_t>(bSigned ? 127 : 255);
  return stack;
}

// The window that shows the stack's values unchanged as bytes.
std::string IdentityWindow(const tagStack& stack) { return stack.bSigned ? "0,256" : "128,256"; }

std::uint8_t AsByte(const tagStack& stack, std::uint16_t nStored) {
  return static_cast<std::uint8_t>(stack.bSigned ? static_cast<std::int16_t>(nStored) + 128 : nStored);
}

struct tagImage {
  int nWidth = 0;
  int nHeight = 0;
  std::vector<std::uint16_t> vecSamples;
};

// What MPRRebuild gives for the stack's bytes (pfnGrey maps a stored value
// to its byte), with the spacing scaled to one row per pixel as the tool does.
tagImage LibraryGrey(const tagStack& stack, CPoint ptStart, CPoint ptEnd, B_Style nStyle,
                     const std::function<std::uint8_t(std::uint16_t)>& fnGrey) {
  std::vector<std::vector<unsigned char>> vecBytes;
  CPtrList sliceLst;
  for (const std::vector<std::uint16_t>& vecSlice : stack.vecSlices) {
    vecBytes.emplace_back(vecSlice.size());
    std::transform(vecSlice.begin(), vecSlice.end(), vecBytes.back().begin(), fnGrey);
  }
  for (std::vector<unsigned char>& vecSlice : vecBytes) {
    sliceLst.AddTail(vecSlice.data());
  }
  CMPR mpr;
  std::unique_ptr<unsigned char[]> pImage(
      mpr.MPRRebuild(ptStart, ptEnd, static_cast<int>(stack.vecSlices.size()), stack.dSpacing * kRowPitch,
                     &sliceLst, stack.nWidth, stack.nHeight, nStyle));
  tagImage image;
  if (pImage != nullptr) {
    image.nWidth = mpr.m_nWidth;
    image.nHeight = mpr.m_nHeight;
    image.vecSamples.assign(pImage.get(),
                            pImage.get() + static_cast<std::size_t>(mpr.m_nWidth) * mpr.m_nHeight);
  }
  return image;
}

// What LineMPR16 gives for the stack's stored values, rows dPitch mm apart.
tagImage LibraryTrilinear(const tagStack& stack, CPoint ptStart, CPoint ptEnd, double dPitch) {
  std::vector<std::unique_ptr<MetaMatrix>> vecMatrices;
  Array<MetaMatrix*> matrixArray;
  for (const std::vector<std::uint16_t>& vecSlice : stack.vecSlices) {
    vecMatrices.push_back(
        std::make_unique<MetaMatrix>(stack.nWidth, stack.nHeight, 16, stack.bSigned ? 1 : 0));
    std::copy(vecSlice.begin(), vecSlice.end(),
              reinterpret_cast<std::uint16_t*>(vecMatrices.back()->GetPixelData()));
    matrixArray.Add(vecMatrices.back().get());
  }
  CMPR mpr;
  const unsigned short* pResult =
      mpr.LineMPR16(ptStart, ptEnd, stack.dSpacing, dPitch, stack.nWidth, stack.nHeight, &matrixArray);
  tagImage image;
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
    m_root = acTemplate;
    m_series = m_root / "series";
    m_out = m_root / "out";
    fs::create_directories(m_series);
    fs::create_directories(m_out);
  }
  void TearDown() override { fs::remove_all(m_root); }

  // Writes the stack into m_series (or strFolder), one file per slice, the
  // files named and numbered in a shuffled order so that neither tells the
  // stack order. fnAdjust may change each slice before it is written.
  void WriteStack(const tagStack& stack, const std::function<void(tagTestSlice*, int)>& fnAdjust = nullptr,
                  const fs::path& folder = fs::path()) {
    const fs::path target = folder.empty() ? m_series : folder;
    fs::create_directories(target);
    const int nCount = static_cast<int>(stack.vecSlices.size());
    std::vector<int> vecOrder(static_cast<std::size_t>(nCount));
    for (int i = 0; i < nCount; ++i) {
      vecOrder[static_cast<std::size_t>(i)] = i;
    }
    std::shuffle(vecOrder.begin(), vecOrder.end(), std::mt19937(7));
    for (int i = 0; i < nCount; ++i) {
      const int k = vecOrder[static_cast<std::size_t>(i)];
      tagTestSlice slice;
      slice.nWidth = stack.nWidth;
      slice.nHeight = stack.nHeight;
      slice.bSigned = stack.bSigned;
      slice.vecPixels = stack.vecSlices[static_cast<std::size_t>(k)];
      slice.adPosition[0] = -20;
      slice.adPosition[1] = -15;
      slice.adPosition[2] = 7.5 + k * stack.dSpacing;
      slice.nInstance = nCount - i;
      if (fnAdjust) {
        fnAdjust(&slice, k);
      }
      char acName[32];
      std::snprintf(acName, sizeof(acName), "img%03d.dcm", i);
      ASSERT_TRUE(WriteDicomSlice((target / acName).string(), slice));
    }
  }

  // With the library's own row order (first slice at the top), which the
  // comparisons with its images assume; HeadUpTest checks the default.
  tagToolRun Run(const std::vector<std::string>& vecArgs) {
    std::vector<std::string> vecWithOrder = vecArgs;
    vecWithOrder.insert(vecWithOrder.end(), {"--rows", "first"});
    return RunTool(vecWithOrder, m_out.string());
  }

  tagImage ReadOutput(const std::string& strName, int nBitDepth = 8, int nChannels = 1) {
    tagDecodedPng png;
    EXPECT_TRUE(ReadPng((m_out / strName).string(), &png)) << strName;
    EXPECT_EQ(png.nBitDepth, nBitDepth);
    EXPECT_EQ(png.nChannels, nChannels);
    return tagImage{png.nWidth, png.nHeight, png.vecSamples};
  }

  bool OutIsEmpty() const { return fs::is_empty(m_out); }

  fs::path m_root;
  fs::path m_series;
  fs::path m_out;
};

void ExpectSameImage(const tagImage& actual, const tagImage& expected) {
  ASSERT_GT(expected.nWidth, 0);
  EXPECT_EQ(actual.nWidth, expected.nWidth);
  EXPECT_EQ(actual.nHeight, expected.nHeight);
  ASSERT_EQ(actual.vecSamples.size(), expected.vecSamples.size());
  std::size_t nDiffering = 0;
  for (std::size_t i = 0; i < actual.vecSamples.size(); ++i) {
    nDiffering += actual.vecSamples[i] != expected.vecSamples[i] ? 1 : 0;
  }
  EXPECT_EQ(nDiffering, 0u) << "of " << actual.vecSamples.size() << " samples";
}

struct tagModeCase {
  const char* pszMode;
  bool bSigned;
};

void PrintTo(const tagModeCase& c, std::ostream* pStream) {
  *pStream << c.pszMode << (c.bSigned ? " signed" : " unsigned");
}

class SectionMatchesLibraryTest : public ToolRunTest, public ::testing::WithParamInterface<tagModeCase> {};

// Slices given out of order, unsigned or signed, come out as the library's
// section of the sorted stack, in every mode.
TEST_P(SectionMatchesLibraryTest, SameAsLibraryOnSortedStack) {
  const tagStack stack = MakeStack(8, GetParam().bSigned);
  WriteStack(stack);
  const std::string strMode = GetParam().pszMode;
  const tagToolRun run = Run({m_series.string(), "--line", "3,4,35,25", "--mode", strMode, "--window",
                              IdentityWindow(stack), "-o", "section.png"});
  ASSERT_TRUE(run.bExited);
  ASSERT_EQ(run.nStatus, 0) << run.strErr;
  EXPECT_NE(run.strOut.find("8 slices of 40x30, 2 mm apart"), std::string::npos) << run.strOut;
  tagImage expected;
  if (strMode == "trilinear") {
    expected = LibraryTrilinear(stack, CPoint(3, 4), CPoint(35, 25), 1.0);
    for (std::uint16_t& nSample : expected.vecSamples) {
      nSample = AsByte(stack, nSample);
    }
  } else {
    expected = LibraryGrey(stack, CPoint(3, 4), CPoint(35, 25), strMode == "bezier" ? B_Beizier : B_Line,
                           [&](std::uint16_t n) { return AsByte(stack, n); });
  }
  ExpectSameImage(ReadOutput("section.png"), expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, SectionMatchesLibraryTest,
                         ::testing::Values(tagModeCase{"linear", false}, tagModeCase{"linear", true},
                                           tagModeCase{"bezier", false}, tagModeCase{"bezier", true},
                                           tagModeCase{"trilinear", false}, tagModeCase{"trilinear", true}),
                         [](const ::testing::TestParamInfo<tagModeCase>& info) {
                           return std::string(info.param.pszMode) +
                                  (info.param.bSigned ? "Signed" : "Unsigned");
                         });

// --raw16 writes LineMPR16's 16-bit result itself, rows --pitch apart;
// signed values shifted by 32768 into PNG's unsigned range, as its text says.
TEST_F(ToolRunTest, Raw16IsLibraryResult) {
  tagStack stack = MakeStack(6, true);
  for (std::vector<std::uint16_t>& vecSlice : stack.vecSlices) {
    for (std::uint16_t& nValue : vecSlice) {
      nValue = static_cast<std::uint16_t>(static_cast<std::int16_t>(nValue) * 9 - 300);  // -1452 to 843
    }
  }
  WriteStack(stack);
  const tagToolRun run =
      Run({m_series.string(), "--mode", "trilinear", "--raw16", "--pitch", "0.7", "--line", "39,0,0,29"});
  ASSERT_EQ(run.nStatus, 0) << run.strErr;
  tagImage expected = LibraryTrilinear(stack, CPoint(39, 0), CPoint(0, 29), 0.7);
  for (std::uint16_t& nValue : expected.vecSamples) {
    nValue = static_cast<std::uint16_t>(static_cast<std::int16_t>(nValue) + 32768);
  }
  ExpectSameImage(ReadOutput("section.png", 16), expected);
  tagDecodedPng png;
  ASSERT_TRUE(ReadPng((m_out / "section.png").string(), &png));
  EXPECT_NE(png.strComment.find("shifted by 32768"), std::string::npos) << png.strComment;
}

// Without --window the series' own window is used, and without one in the
// files the range of the values.
TEST_F(ToolRunTest, DefaultWindowFromSeriesThenRange) {
  const tagStack stack = MakeStack(5, false);
  WriteStack(stack, [](tagTestSlice* pSlice, int) {
    pSlice->bHasWindow = true;
    pSlice->dWindowCenter = 64;
    pSlice->dWindowWidth = 128;
  });
  tagToolRun run = Run({m_series.string(), "--line", "0,0,39,29", "-o", "own.png"});
  ASSERT_EQ(run.nStatus, 0) << run.strErr;
  // Centre 64, width 128: 0 and below black, above 127 white, v * 255 / 127 between.
  ExpectSameImage(ReadOutput("own.png"),
                  LibraryGrey(stack, CPoint(0, 0), CPoint(39, 29), B_Line, [](std::uint16_t n) {
                    return static_cast<std::uint8_t>(n > 127 ? 255 : std::lround(n * 255.0 / 127.0));
                  }));

  fs::remove_all(m_series);
  WriteStack(stack);
  run = Run({m_series.string(), "--line", "0,0,39,29", "-o", "range.png"});
  ASSERT_EQ(run.nStatus, 0) << run.strErr;
  ExpectSameImage(ReadOutput("range.png"),
                  LibraryGrey(stack, CPoint(0, 0), CPoint(39, 29), B_Line,
                              [](std::uint16_t n) { return static_cast<std::uint8_t>(n); }));
}

// An RLE-compressed series reads as the same stack as an uncompressed one.
TEST_F(ToolRunTest, CompressedSeriesDecodes) {
  const tagStack stack = MakeStack(5, true);
  WriteStack(stack, [](tagTestSlice* pSlice, int) { pSlice->bRleCompressed = true; });
  const tagToolRun run = Run({m_series.string(), "--window", IdentityWindow(stack)});
  ASSERT_EQ(run.nStatus, 0) << run.strErr;
  ExpectSameImage(ReadOutput("section.png"), LibraryGrey(stack, CPoint(0, 0), CPoint(39, 29), B_Line,
                                                         [&](std::uint16_t n) { return AsByte(stack, n); }));
}

// One byte per pixel reads as the same values; MONOCHROME1 shows them
// inverted, in the 8-bit modes and in trilinear alike.
TEST_F(ToolRunTest, EightBitAndInvertedSeries) {
  const tagStack stack = MakeStack(6, true);
  WriteStack(
      stack, [](tagTestSlice* pSlice, int) { pSlice->bEightBit = true; }, m_root / "bytes");
  WriteStack(
      stack, [](tagTestSlice* pSlice, int) { pSlice->bInverted = true; }, m_root / "inverted");
  tagToolRun run = Run({(m_root / "bytes").string(), "--window", IdentityWindow(stack), "-o", "bytes.png"});
  ASSERT_EQ(run.nStatus, 0) << run.strErr;
  ExpectSameImage(ReadOutput("bytes.png"), LibraryGrey(stack, CPoint(0, 0), CPoint(39, 29), B_Line,
                                                       [&](std::uint16_t n) { return AsByte(stack, n); }));
  run = Run({(m_root / "inverted").string(), "--window", IdentityWindow(stack), "-o", "inverted.png"});
  ASSERT_EQ(run.nStatus, 0) << run.strErr;
  ExpectSameImage(ReadOutput("inverted.png"),
                  LibraryGrey(stack, CPoint(0, 0), CPoint(39, 29), B_Line, [&](std::uint16_t n) {
                    return static_cast<std::uint8_t>(255 - AsByte(stack, n));
                  }));
  run = Run({(m_root / "inverted").string(), "--window", IdentityWindow(stack), "--mode", "trilinear", "-o",
             "trilinear.png"});
  ASSERT_EQ(run.nStatus, 0) << run.strErr;
  tagImage expected = LibraryTrilinear(stack, CPoint(0, 0), CPoint(39, 29), 1.0);
  for (std::uint16_t& nSample : expected.vecSamples) {
    nSample = static_cast<std::uint16_t>(255 - AsByte(stack, nSample));
  }
  ExpectSameImage(ReadOutput("trilinear.png"), expected);
}

// Rows stand for as many millimetres as columns: with 0.5 mm between
// columns and 1 mm between rows, a horizontal section has twice the rows of
// a vertical one, and the PNG says what a pixel measures.
TEST_F(ToolRunTest, NonSquarePixelsKeepProportions) {
  const tagStack stack = MakeStack(8, false);
  WriteStack(stack, [](tagTestSlice* pSlice, int) { pSlice->dColumnSpacing = 0.5; });
  tagToolRun run = Run({m_series.string(), "--line", "0,10,39,10", "-o", "across.png"});
  ASSERT_EQ(run.nStatus, 0) << run.strErr;
  run = Run({m_series.string(), "--line", "10,0,10,29", "-o", "down.png", "--mode", "trilinear"});
  ASSERT_EQ(run.nStatus, 0) << run.strErr;
  tagDecodedPng across;
  tagDecodedPng down;
  ASSERT_TRUE(ReadPng((m_out / "across.png").string(), &across));
  ASSERT_TRUE(ReadPng((m_out / "down.png").string(), &down));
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
  tagStack stack = MakeStack(20, false);
  stack.dSpacing = 3.9;
  WriteStack(stack);
  tagToolRun run = Run({m_series.string(), "--window", IdentityWindow(stack), "--line", "0,5,39,5"});
  ASSERT_EQ(run.nStatus, 0) << run.strErr;
  EXPECT_TRUE(run.strErr.empty()) << run.strErr;
  tagStack asHanded = stack;
  asHanded.dSpacing = 4.0;
  const tagImage expected = LibraryGrey(asHanded, CPoint(0, 5), CPoint(39, 5), B_Line,
                                        [](std::uint16_t n) { return static_cast<std::uint8_t>(n); });
  EXPECT_EQ(expected.nHeight, 19 * 4 + 1);
  ExpectSameImage(ReadOutput("section.png"), expected);
  tagDecodedPng png;
  ASSERT_TRUE(ReadPng((m_out / "section.png").string(), &png));
  EXPECT_NEAR(png.dPixelHeightMm, 0.975, 1e-3);

  fs::remove_all(m_series);
  stack.dSpacing = 1.5;
  WriteStack(stack);
  run = Run({m_series.string(), "--mode", "bezier", "-o", "coarse.png"});
  ASSERT_EQ(run.nStatus, 0) << run.strErr;
  EXPECT_NE(
      run.strErr.find("warning: the 8-bit modes give each slice a whole number of rows: 2 rows of 0.75 mm"),
      std::string::npos)
      << run.strErr;
  EXPECT_EQ(ReadOutput("coarse.png").nHeight, 19 * 2 + 1);
}

// With no folder the built-in phantom is resliced along its diagonal: the
// section is the library's for the phantom windowed with its own window,
// and the overview shows the middle slice with the line's start marked.
TEST_F(ToolRunTest, PhantomByDefault) {
  const tagToolRun run = Run({"--overview", "overview.png"});
  ASSERT_TRUE(run.bExited);
  ASSERT_EQ(run.nStatus, 0) << run.strErr;
  EXPECT_TRUE(run.strErr.empty()) << run.strErr;
  EXPECT_NE(run.strOut.find("built-in phantom: 100 slices of 320x320, 2.25 mm apart"), std::string::npos)
      << run.strOut;
  EXPECT_NE(run.strOut.find("mode linear"), std::string::npos) << run.strOut;
  EXPECT_EQ(std::count(run.strOut.begin(), run.strOut.end(), '\n'), 1);

  mpr::series::Series series;
  std::string strError;
  ASSERT_TRUE(mpr::series::AssembleSlices(mpr::series::MakeHeadPhantom(), "phantom", &series, &strError))
      << strError;
  tagStack stack;
  stack.nWidth = 320;
  stack.nHeight = 320;
  stack.dSpacing = 2.25 / 0.75;  // in pixels, as the tool hands it over
  for (const mpr::series::Slice& slice : series.slices) {
    stack.vecSlices.push_back(slice.pixels);
  }
  ExpectSameImage(ReadOutput("section.png"),
                  LibraryGrey(stack, CPoint(0, 0), CPoint(319, 319), B_Line, [](std::uint16_t n) {
                    return mpr::series::WindowToByte(static_cast<std::int16_t>(n), {40, 100});
                  }));
  const tagImage overview = ReadOutput("overview.png", 8, 3);
  EXPECT_EQ(overview.nWidth, 320);
  EXPECT_EQ(overview.nHeight, 320);
  EXPECT_EQ(overview.vecSamples[1], 255);  // the green start mark at (0, 0)
}

struct tagBadInput {
  const char* pszName;
  std::function<void(ToolRunTest*)> fnPrepare;
  std::function<std::vector<std::string>(const ToolRunTest&)> fnArgs;
  const char* pszExpected;
};

void PrintTo(const tagBadInput& c, std::ostream* pStream) { *pStream << c.pszName; }

class BadInputTest : public ToolRunTest, public ::testing::WithParamInterface<tagBadInput> {
 public:
  void Write(const tagStack& stack, const std::function<void(tagTestSlice*, int)>& fnAdjust = nullptr) {
    WriteStack(stack, fnAdjust);
  }
  const fs::path& Series() const { return m_series; }
  const fs::path& Root() const { return m_root; }
};

// Each bad input is one line on standard error naming the problem, exit
// status 2, and no file in the output folder (nor a temporary one).
TEST_P(BadInputTest, OneLineStatusTwoNoFile) {
  GetParam().fnPrepare(this);
  const tagToolRun run = Run(GetParam().fnArgs(*this));
  ASSERT_TRUE(run.bExited) << "crashed";
  EXPECT_EQ(run.nStatus, 2);
  EXPECT_EQ(run.strErr.rfind("mpr-reslice: ", 0), 0u) << run.strErr;
  EXPECT_NE(run.strErr.find(GetParam().pszExpected), std::string::npos) << run.strErr;
  EXPECT_EQ(std::count(run.strErr.begin(), run.strErr.end(), '\n'), 1) << run.strErr;
  EXPECT_TRUE(run.strOut.empty()) << run.strOut;
  EXPECT_TRUE(OutIsEmpty());
}

std::vector<std::string> SeriesArgs(const ToolRunTest& test) {
  return {static_cast<const BadInputTest&>(test).Series().string()};
}

void WriteGood(ToolRunTest* pTest) { static_cast<BadInputTest*>(pTest)->Write(MakeStack(6, false)); }

std::function<std::vector<std::string>(const ToolRunTest&)> SeriesWith(
    const std::vector<std::string>& vecMore) {
  return [vecMore](const ToolRunTest& test) {
    std::vector<std::string> vecArgs = SeriesArgs(test);
    vecArgs.insert(vecArgs.end(), vecMore.begin(), vecMore.end());
    return vecArgs;
  };
}

void Truncate(const fs::path& path, std::uintmax_t nSize) { fs::resize_file(path, nSize); }

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    ::testing::Values(
        tagBadInput{"MissingFolder", [](ToolRunTest*) {},
                    [](const ToolRunTest& t) {
                      return std::vector<std::string>{
                          (static_cast<const BadInputTest&>(t).Root() / "nowhere").string()};
                    },
                    "does not exist"},
        tagBadInput{
            "FileNeitherDicomNorNifti",
            [](ToolRunTest* p) { std::ofstream(static_cast<BadInputTest*>(p)->Series() / "a.txt") << "x"; },
            [](const ToolRunTest& t) {
              return std::vector<std::string>{
                  (static_cast<const BadInputTest&>(t).Series() / "a.txt").string()};
            },
            "is neither a DICOM image nor a NIfTI file"},
        tagBadInput{"EmptyFolder", [](ToolRunTest*) {}, SeriesArgs, "no DICOM images in the folder"},
        tagBadInput{"NoImagesAmongFiles",
                    [](ToolRunTest* p) {
                      std::ofstream(static_cast<BadInputTest*>(p)->Series() / "notes.txt")
                          << "not an image\n";
                    },
                    SeriesArgs, "(1 other files)"},
        tagBadInput{"MixedSizes",
                    [](ToolRunTest* p) {
                      tagStack stack = MakeStack(6, false);
                      stack.vecSlices[4].resize(static_cast<std::size_t>(40) * 31);
                      static_cast<BadInputTest*>(p)->Write(stack, [](tagTestSlice* s, int k) {
                        if (k == 4) s->nHeight = 31;
                      });
                    },
                    SeriesArgs, "slices of different sizes"},
        tagBadInput{"GapInSpacing",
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
        tagBadInput{"NotParallel",
                    [](ToolRunTest* p) {
                      static_cast<BadInputTest*>(p)->Write(MakeStack(6, false), [](tagTestSlice* s, int k) {
                        if (k >= 3) {
                          s->adOrientation[0] = std::cos(0.1);
                          s->adOrientation[2] = std::sin(0.1);
                        }
                      });
                    },
                    SeriesArgs, "not parallel"},
        tagBadInput{"NoSuchSeries",
                    [](ToolRunTest* p) {
                      static_cast<BadInputTest*>(p)->Write(MakeStack(6, false), [](tagTestSlice* s, int k) {
                        if (k == 1) s->strSeriesUid = "1.2.3.4";
                      });
                    },
                    SeriesWith({"--series", "3"}), "there is no series 3: the folder holds 2"},
        tagBadInput{"NoSeriesOfUid", WriteGood, SeriesWith({"--series", "1.2.3.4"}),
                    "no series has the UID 1.2.3.4"},
        tagBadInput{"SingleSlice",
                    [](ToolRunTest* p) { static_cast<BadInputTest*>(p)->Write(MakeStack(1, false)); },
                    SeriesArgs, "only one image"},
        tagBadInput{"LineOutside", WriteGood, SeriesWith({"--line", "0,0,40,10"}),
                    "the line 0,0,40,10 leaves the 40x30 slice"},
        tagBadInput{"LineNegative", WriteGood, SeriesWith({"--line", "5,-1,20,10"}),
                    "leaves the 40x30 slice"},
        tagBadInput{"MalformedLine", WriteGood, SeriesWith({"--line", "1,2,3"}), "four numbers"},
        tagBadInput{"UnknownOption", WriteGood, SeriesWith({"--fast"}), "unknown option \"--fast\""},
        tagBadInput{"PitchWithoutTrilinear", WriteGood, SeriesWith({"--pitch", "1"}), "--pitch applies"},
        tagBadInput{"TrilinearTooFewSlices",
                    [](ToolRunTest* p) { static_cast<BadInputTest*>(p)->Write(MakeStack(3, false)); },
                    SeriesWith({"--mode", "trilinear"}), "needs at least 4 slices"},
        tagBadInput{"SlicesCloserThanPixels",
                    [](ToolRunTest* p) {
                      tagStack stack = MakeStack(6, false);
                      stack.dSpacing = 0.4;
                      static_cast<BadInputTest*>(p)->Write(stack);
                    },
                    SeriesArgs, "less than half the 1 mm pixels"},
        tagBadInput{"DamagedSlice",
                    [](ToolRunTest* p) {
                      WriteGood(p);
                      const fs::path file = static_cast<BadInputTest*>(p)->Series() / "img002.dcm";
                      Truncate(file, fs::file_size(file) - 1000);
                    },
                    SeriesArgs, "img002.dcm"},
        tagBadInput{"OutputFolderMissing", WriteGood, SeriesWith({"-o", "no/such/section.png"}),
                    "cannot write"},
        tagBadInput{"OutputIsFolder",
                    [](ToolRunTest* p) {
                      WriteGood(p);
                      fs::create_directory(static_cast<BadInputTest*>(p)->Root() / "folder.png");
                    },
                    [](const ToolRunTest& test) {
                      std::vector<std::string> vecArgs = SeriesArgs(test);
                      vecArgs.push_back("-o");
                      vecArgs.push_back(
                          (static_cast<const BadInputTest&>(test).Root() / "folder.png").string());
                      return vecArgs;
                    },
                    "cannot write"},
        tagBadInput{"OverviewOnSection", WriteGood, SeriesWith({"-o", "a.png", "--overview", "./a.png"}),
                    "both be written"}),
    [](const ::testing::TestParamInfo<tagBadInput>& info) { return std::string(info.param.pszName); });

// Files that are no DICOM images are skipped and counted; the series is read.
TEST_F(ToolRunTest, SkipsOtherFiles) {
  WriteStack(MakeStack(4, false));
  std::ofstream(m_series / "README.txt") << "scanned on a Tuesday\n";
  { std::ofstream empty(m_series / "empty"); }
  const tagToolRun run = Run({m_series.string()});
  ASSERT_EQ(run.nStatus, 0) << run.strErr;
  EXPECT_NE(run.strOut.find("(2 other files skipped)"), std::string::npos) << run.strOut;
}

// Whatever a slice file holds (cut short anywhere, bytes overwritten), the
// tool either reslices or refuses with status 2 and one line: it never
// crashes and never leaves a file when it refuses.
TEST_F(ToolRunTest, DamagedFilesNeverCrash) {
  const tagStack stack = MakeStack(5, true);
  const fs::path pristine = m_root / "pristine";
  WriteStack(stack, nullptr, pristine);
  const fs::path victim = "img001.dcm";
  const std::uintmax_t nSize = fs::file_size(pristine / victim);
  std::mt19937 random(20240611);
  for (int nTrial = 0; nTrial < 24; ++nTrial) {
    fs::remove_all(m_series);
    fs::copy(pristine, m_series);
    if (nTrial < 8) {
      const std::uintmax_t anCuts[] = {0, 64, 128, 132, 200, 300, nSize / 2, nSize - 1};
      Truncate(m_series / victim, anCuts[nTrial]);
    } else {
      std::fstream file(m_series / victim, std::ios::in | std::ios::out | std::ios::binary);
      // Bytes of the header (the first few hundred) or anywhere at all.
      const std::uintmax_t nRange = nTrial % 2 == 0 ? std::min<std::uintmax_t>(nSize, 600) : nSize;
      for (int n = 0; n < 6; ++n) {
        file.seekp(static_cast<std::streamoff>(random() % nRange));
        file.put(static_cast<char>(random() & 0xFF));
      }
    }
    const tagToolRun run = Run({m_series.string(), "-o", "damaged.png"});
    ASSERT_TRUE(run.bExited) << "trial " << nTrial << " crashed";
    ASSERT_TRUE(run.nStatus == 0 || run.nStatus == 2) << "trial " << nTrial << ": " << run.strErr;
    if (run.nStatus == 2) {
      EXPECT_EQ(std::count(run.strErr.begin(), run.strErr.end(), '\n'), 1) << run.strErr;
      EXPECT_EQ(run.strErr.find("reading process stopped"), std::string::npos) << run.strErr;
      EXPECT_TRUE(OutIsEmpty()) << "trial " << nTrial;
    } else {
      EXPECT_TRUE(fs::exists(m_out / "damaged.png"));
      fs::remove(m_out / "damaged.png");
    }
  }
}

}  // namespace
