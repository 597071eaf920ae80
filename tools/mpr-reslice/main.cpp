// mpr-reslice: a DICOM series (or the built-in phantom) and a line on its
// slices in, the section image through that line out, as a viewer would
// make it with libmpr.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <mpr/series/Assembly.h>
#include <mpr/series/Phantom.h>
#include <mpr/series/Text.h>
#include <mpr/series/Windowing.h>

#include "DicomReading.h"
#include "MPRAPI.h"
#include "Options.h"
#include "Overview.h"
#include "PendingFile.h"
#include "PngWriting.h"
#include "Section.h"

namespace mprtool {
namespace {

using mpr::series::AssembleSlices;
using mpr::series::DefaultWindow;
using mpr::series::FormatNumber;
using mpr::series::FormatText;
using mpr::series::MakeHeadPhantom;
using mpr::series::WindowSlice;

constexpr int kExitFailure = 1;
constexpr int kExitBadInput = 2;

int Fail(int nStatus, const std::string& strReason) {
  std::fprintf(stderr, "mpr-reslice: %s\n", strReason.c_str());
  return nStatus;
}

// The path as the file system will resolve it: absolute, links followed as
// far as they exist, "." and ".." taken out.
std::filesystem::path Resolved(const std::string& strPath) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(strPath, ec);
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  return (ec ? path : resolved).lexically_normal();
}

bool SameFile(const std::string& strA, const std::string& strB) { return Resolved(strA) == Resolved(strB); }

// Both files are written in full before either takes its name, so that a
// failure leaves neither behind.
bool WriteOutputs(const std::vector<std::string>& vecNames, const std::vector<tagPngPicture>& vecPictures,
                  std::string* pError) {
  std::vector<CPendingFile> vecFiles(vecNames.size());
  for (std::size_t i = 0; i < vecNames.size(); ++i) {
    std::string strReason;
    if (!vecFiles[i].Open(vecNames[i], pError)) {
      return false;
    }
    if (!WritePng(vecFiles[i].Stream(), vecPictures[i], &strReason)) {
      *pError = FormatText("cannot write \"%s\": %s", vecNames[i].c_str(), strReason.c_str());
      return false;
    }
    if (!vecFiles[i].Close(pError)) {
      return false;
    }
  }
  for (std::size_t i = 0; i < vecFiles.size(); ++i) {
    if (!vecFiles[i].Commit(pError)) {
      for (std::size_t j = 0; j < i; ++j) {
        vecFiles[j].Withdraw();
      }
      return false;
    }
  }
  return true;
}

int Run(const std::vector<std::string>& vecArgs) {
  const auto tStart = std::chrono::steady_clock::now();
  tagOptions options;
  std::string strError;
  if (!ParseOptions(vecArgs, &options, &strError)) {
    return Fail(kExitBadInput, strError);
  }
  if (options.bHelp) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  if (options.bVersion) {
    std::printf("mpr-reslice, libmpr %s\n", GetSoftwareVersionString());
    return 0;
  }
  if (!options.strOverview.empty() && SameFile(options.strOutput, options.strOverview)) {
    return Fail(kExitBadInput, FormatText("the section and the overview would both be written to \"%s\"",
                                          options.strOutput.c_str()));
  }

  Series series;
  FolderReport report;
  if (options.strFolder.empty()) {
    if (!AssembleSlices(MakeHeadPhantom(), "built-in phantom", &series, &strError)) {
      return Fail(kExitFailure, "the built-in phantom is broken: " + strError);
    }
  } else {
    std::vector<Slice> vecSlices;
    if (!ReadFolderIsolated(options.strFolder, &vecSlices, &report, &strError) ||
        !AssembleSlices(std::move(vecSlices), options.strFolder, &series, &strError)) {
      return Fail(kExitBadInput, strError);
    }
  }
  const SeriesLayout& layout = series.layout;
  for (const std::string& strWarning : layout.warnings) {
    std::fprintf(stderr, "mpr-reslice: warning: %s\n", strWarning.c_str());
  }

  tagSectionRequest request;
  if (options.bHasLine) {
    request.nX0 = options.anLine[0];
    request.nY0 = options.anLine[1];
    request.nX1 = options.anLine[2];
    request.nY1 = options.anLine[3];
  } else {
    request.nX1 = layout.width - 1;
    request.nY1 = layout.height - 1;
  }
  if (!CheckLine(layout, request.nX0, request.nY0, request.nX1, request.nY1, &strError)) {
    return Fail(kExitBadInput, strError);
  }
  request.nMode = options.nMode;
  request.window =
      options.bHasWindow ? Window{options.dWindowCenter, options.dWindowWidth} : DefaultWindow(series);
  request.bHasPitch = options.bHasPitch;
  request.dPitch = options.dPitch;

  std::vector<std::vector<std::uint8_t>> vecGreyStack;
  if (options.nMode != MODE_TRILINEAR) {
    vecGreyStack = WindowStack(series, request.window);
  }
  tagSection section;
  if (!ComputeSection(series, options.nMode != MODE_TRILINEAR ? &vecGreyStack : nullptr, request, &section,
                      &strError)) {
    return Fail(kExitBadInput, strError);
  }
  if (!section.strWarning.empty()) {
    std::fprintf(stderr, "mpr-reslice: warning: %s\n", section.strWarning.c_str());
  }

  std::vector<std::string> vecNames = {options.strOutput};
  std::vector<tagPngPicture> vecPictures(1);
  tagPngPicture& picture = vecPictures[0];
  picture.nWidth = section.nWidth;
  picture.nHeight = section.nHeight;
  picture.dPixelWidthMm = section.dColumnMm;
  picture.dPixelHeightMm = section.dRowMm;
  if (options.bRaw16) {
    picture.nBitDepth = 16;
    picture.pSamples = section.vecRaw.data();
    picture.strComment =
        FormatText("stored values%s; rescaled value = stored * %s + %s",
                   layout.is_signed ? " as 16-bit two's complement" : "", FormatNumber(layout.slope).c_str(),
                   FormatNumber(layout.intercept).c_str());
  } else {
    picture.pSamples = section.vecGrey.data();
  }

  const std::size_t nMiddle = series.slices.size() / 2;
  std::vector<std::uint8_t> vecMiddle;
  std::vector<std::uint8_t> vecOverview;
  if (!options.strOverview.empty()) {
    if (vecGreyStack.empty()) {
      vecMiddle.resize(series.slices[nMiddle].pixels.size());
      WindowSlice(series.slices[nMiddle], layout.is_signed, request.window, layout.inverted,
                  vecMiddle.data());
    }
    const std::uint8_t* pMiddle = vecGreyStack.empty() ? vecMiddle.data() : vecGreyStack[nMiddle].data();
    vecOverview = DrawOverview(pMiddle, layout.width, layout.height, request.nX0, request.nY0, request.nX1,
                               request.nY1);
    tagPngPicture overview;
    overview.nWidth = layout.width;
    overview.nHeight = layout.height;
    overview.nChannels = 3;
    overview.pSamples = vecOverview.data();
    overview.dPixelWidthMm = layout.column_spacing;
    overview.dPixelHeightMm = layout.row_spacing;
    vecNames.push_back(options.strOverview);
    vecPictures.push_back(overview);
  }
  if (!WriteOutputs(vecNames, vecPictures, &strError)) {
    return Fail(kExitBadInput, strError);
  }

  const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
  std::string strSkipped = report.skipped > 0 ? FormatText(" (%d other files skipped)", report.skipped) : "";
  std::string strOverview =
      options.strOverview.empty() ? "" : FormatText(", overview %s", options.strOverview.c_str());
  std::printf(
      "%s%s: %zu slices of %dx%d, %s mm apart, pixels %s x %s mm; line %d,%d-%d,%d; mode %s%s; "
      "%s %dx%d%s; %.2f s\n",
      series.input.c_str(), strSkipped.c_str(), series.slices.size(), layout.width, layout.height,
      FormatNumber(layout.slice_spacing).c_str(), FormatNumber(layout.column_spacing).c_str(),
      FormatNumber(layout.row_spacing).c_str(), request.nX0, request.nY0, request.nX1, request.nY1,
      ModeName(options.nMode), options.bRaw16 ? " (raw 16-bit)" : "", options.strOutput.c_str(),
      section.nWidth, section.nHeight, strOverview.c_str(), dSeconds);
  return 0;
}

}  // namespace
}  // namespace mprtool

int main(int argc, char** argv) {
  try {
    return mprtool::Run(argc > 0 ? std::vector<std::string>(argv + 1, argv + argc)
                                 : std::vector<std::string>());
  } catch (const std::bad_alloc&) {
    return mprtool::Fail(mprtool::kExitFailure, "out of memory");
  } catch (const std::exception& e) {
    return mprtool::Fail(mprtool::kExitFailure, std::string("internal error: ") + e.what());
  }
}
