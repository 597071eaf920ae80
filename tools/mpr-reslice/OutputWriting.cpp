#include "OutputWriting.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <utility>

#include <sys/stat.h>

#include <mpr/series/NiftiFile.h>
#include <mpr/series/OutputFile.h>
#include <mpr/series/PngWriting.h>
#include <mpr/series/Text.h>

#include "Progress.h"

namespace mprtool {

using mpr::series::FormatText;
using mpr::series::IsStandardOutput;

bool ResolveOutputFormat(const std::string& strOutput, EOutputFormat nAsked, bool bFolder,
                         EOutputFormat* pFormat, std::string* pError) {
  bool bHasExtension = false;
  const EOutputFormat nByName = FormatOfName(strOutput, &bHasExtension);
  if (nAsked != FORMAT_BY_NAME) {
    if (nByName != FORMAT_BY_NAME && nByName != nAsked) {
      *pError = FormatText("\"%s\" names a .%s file, but --format says %s", strOutput.c_str(),
                           FormatName(nByName), FormatName(nAsked));
      return false;
    }
    *pFormat = nAsked;
    return true;
  }
  if (nByName != FORMAT_BY_NAME) {
    *pFormat = nByName;
    return true;
  }
  struct stat info;
  const bool bDevice = IsStandardOutput(strOutput) || (::stat(strOutput.c_str(), &info) == 0 &&
                                                       (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)));
  if (!bHasExtension && (bDevice || bFolder)) {
    *pFormat = FORMAT_PNG;
    return true;
  }
  *pError =
      FormatText("\"%s\": unknown output format; name it .png, .dcm, .nii or .nii.gz (or give --format)",
                 strOutput.c_str());
  return false;
}

namespace ser = mpr::series;

ser::DicomSource DicomSourceOf(const ser::Series& series, const tagOptions& options,
                               std::vector<std::string>* pWarnings) {
  ser::DicomSource source = ser::DicomSourceOfSeries(series);
  if (source.instances.empty() && !options.strFolder.empty()) {
    pWarnings->push_back("the DICOM output starts a study of its own: " + series.input +
                         " is no DICOM series");
  }
  return source;
}

namespace {

// The PNG of layer nLayer: its grey, or with bRaw16 its stored values.
bool EncodeLayerPng(const tagLayers& layers, std::size_t nLayer, bool bRaw16, std::string* pBytes,
                    std::string* pError) {
  const ser::SectionImage& image = layers.vecImages[nLayer];
  ser::PngPicture picture;
  picture.width = image.columns;
  picture.height = image.rows;
  picture.pixel_width_mm = image.plane.column_spacing;
  picture.pixel_height_mm = image.plane.row_spacing;
  std::vector<std::uint16_t> vecRaw;
  if (image.bits == 16 && bRaw16) {
    vecRaw = image.pixels;
    if (image.is_signed) {
      // PNG samples are unsigned: signed values are shifted by 32768 so that
      // viewers show them in order.
      for (std::uint16_t& nValue : vecRaw) {
        nValue = static_cast<std::uint16_t>(nValue ^ 0x8000u);
      }
    }
    picture.bit_depth = 16;
    picture.samples = vecRaw.data();
    picture.comment =
        FormatText("%s; rescaled value = stored * %s + %s",
                   image.is_signed ? "signed stored values shifted by 32768: stored = PNG value - 32768"
                                   : "stored values",
                   mpr::series::FormatNumber(layers.scale.slope).c_str(),
                   mpr::series::FormatNumber(layers.scale.intercept).c_str());
  } else if (image.bits == 16) {
    if (nLayer >= layers.vecGrey.size()) {
      *pError = "the layer has no grey to write";
      return false;
    }
    picture.samples = layers.vecGrey[nLayer].data();
  } else {
    picture.samples = image.grey.data();
  }
  return ser::EncodePng(picture, pBytes, pError);
}

bool StageMain(const tagLayers& layers, EOutputFormat nFormat, const tagOptions& options,
               const ser::DicomSource& source, std::vector<std::string>* pWarnings, ser::OutputBatch* pBatch,
               std::string* pError) {
  const std::string& strOutput = options.strOutput;
  const bool bGrey = !layers.vecImages.empty() && layers.vecImages.front().bits == 8;
  // Windowed grey has no rescale of its own.
  const ser::ValueScale scale = bGrey ? ser::ValueScale() : layers.scale;
  std::string strReason;
  if (nFormat == FORMAT_PNG) {
    if (!layers.bFolder) {
      std::string strBytes;
      if (!EncodeLayerPng(layers, 0, options.bRaw16, &strBytes, &strReason)) {
        *pError = FormatText("cannot write \"%s\": %s", strOutput.c_str(), strReason.c_str());
        return false;
      }
      return pBatch->AddFile(strOutput, strBytes, pError);
    }
    std::vector<std::pair<std::string, std::string>> vecFiles;
    // Encoding a long stack of cuts is the part a person waits for.
    CProgressLine progress(options.bQuiet ? nullptr : "encoding cuts");
    for (std::size_t k = 0; k < layers.vecImages.size(); ++k) {
      progress.Show(k, layers.vecImages.size());
      std::string strBytes;
      const std::string strName = FormatText("cut%04zu.png", k + 1);
      if (!EncodeLayerPng(layers, k, options.bRaw16, &strBytes, &strReason)) {
        *pError =
            FormatText("cannot write \"%s\": %s",
                       (std::filesystem::path(strOutput) / strName).string().c_str(), strReason.c_str());
        return false;
      }
      vecFiles.emplace_back(strName, std::move(strBytes));
    }
    return pBatch->AddFolder(strOutput, vecFiles, pError);
  }
  if (nFormat == FORMAT_DICOM) {
    ser::DerivedSeriesInfo info = layers.info;
    info.series_number = options.bHasOutputSeriesNumber
                             ? options.nOutputSeriesNumber
                             : static_cast<int>(std::min<long long>(source.series_number + 1000LL, INT_MAX));
    if (layers.bFolder) {
      std::vector<std::pair<std::string, std::string>> vecFiles;
      return ser::EncodeDicomCrossSections(layers.vecImages, scale, source, info, strOutput, &vecFiles,
                                           pError) &&
             pBatch->AddFolder(strOutput, vecFiles, pError);
    }
    std::string strBytes;
    return ser::EncodeDicomSection(layers.vecImages.front(), scale, source, info, strOutput, &strBytes,
                                   pError) &&
           pBatch->AddFile(strOutput, strBytes, pError);
  }
  // The format resolved, not the name: standard output has none.
  std::string strBytes;
  std::string strWarning;
  if (!ser::EncodeNiftiFile(layers.vecImages, scale, nFormat == FORMAT_NIFTI_GZ, strOutput, &strBytes,
                            &strWarning, pError)) {
    return false;
  }
  if (!strWarning.empty()) {
    pWarnings->push_back(strWarning);
  }
  return pBatch->AddFile(strOutput, strBytes, pError);
}

}  // namespace

bool WriteLayers(const tagLayers& layers, EOutputFormat nFormat, const tagOptions& options,
                 const ser::DicomSource& source, std::vector<std::string>* pWarnings, std::string* pError) {
  if (layers.vecImages.empty()) {
    *pError = "there is nothing to write";
    return false;
  }
  ser::OutputBatch batch;
  if (!StageMain(layers, nFormat, options, source, pWarnings, &batch, pError)) {
    return false;
  }
  if (!options.strOverview.empty()) {
    const tagOverview& overview = layers.overview;
    ser::PngPicture picture;
    picture.width = overview.nWidth;
    picture.height = overview.nHeight;
    picture.channels = 3;
    picture.samples = overview.vecRgb.data();
    picture.pixel_width_mm = overview.dColumnMm;
    picture.pixel_height_mm = overview.dRowMm;
    std::string strBytes;
    std::string strReason;
    if (!ser::EncodePng(picture, &strBytes, &strReason)) {
      *pError = FormatText("cannot write \"%s\": %s", options.strOverview.c_str(), strReason.c_str());
      return false;
    }
    if (!batch.AddFile(options.strOverview, strBytes, pError)) {
      return false;
    }
  }
  return batch.Commit(pError);
}

}  // namespace mprtool
