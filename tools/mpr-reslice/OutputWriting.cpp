/*
 * Turns the finished layers of a run into encoded bytes and hands them to one OutputBatch.
 * ResolveOutputFormat settles the format and DicomSourceOf the inherited DICOM data; both results
 * are passed into WriteLayers. That function has StageMain encode and add the section, adds the
 * overview picture after it, and commits last, so a failure in either step returns before Commit
 * is called. Failures come back as false with a reason in *error, while warnings collect in
 * *warnings without stopping the run.
 */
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

bool ResolveOutputFormat(const std::string& output, OutputFormat asked, bool toFolder, OutputFormat* format,
                         std::string* error) {
  bool hasExtension = false;
  const OutputFormat byName = FormatOfName(output, &hasExtension);
  // An explicit format wins, but only a known ending can contradict it: "a.png" asked as DICOM is
  // refused, whereas a name whose ending yields ByName passes with whatever was asked.
  if (asked != OutputFormat::ByName) {
    if (byName != OutputFormat::ByName && byName != asked) {
      *error = FormatText("\"%s\" names a .%s file, but --format says %s", output.c_str(), FormatName(byName),
                          FormatName(asked));
      return false;
    }
    *format = asked;
    return true;
  }
  if (byName != OutputFormat::ByName) {
    *format = byName;
    return true;
  }
  struct stat info;
  // The order of the tests matters: info is read only after stat has returned 0, so a name that
  // does not exist yet simply counts as no device.
  const bool device = IsStandardOutput(output) || (::stat(output.c_str(), &info) == 0 &&
                                                   (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)));
  // An unknown ending fails here even for a folder or a device. "cuts" becomes PNG with toFolder
  // set, but is refused as a plain file name.
  if (!hasExtension && (device || toFolder)) {
    *format = OutputFormat::Png;
    return true;
  }
  *error = FormatText("\"%s\": unknown output format; name it .png, .dcm, .nii or .nii.gz (or give --format)",
                      output.c_str());
  return false;
}

namespace ser = mpr::series;

ser::DicomSource DicomSourceOf(const ser::Series& series, const Options& options,
                               std::vector<std::string>* warnings) {
  ser::DicomSource source = ser::DicomSourceOfSeries(series);
  // An empty folder option means the built-in phantom, which gets no warning; only an input the
  // user named does.
  if (source.instances.empty() && !options.folder.empty()) {
    warnings->push_back("the DICOM output starts a study of its own: " + series.input +
                        " is no DICOM series");
  }
  return source;
}

namespace {

// The PNG of layer layer: its grey, or with raw16 its stored values.
bool EncodeLayerPng(const Layers& layers, std::size_t layer, bool raw16, std::string* bytes,
                    std::string* error) {
  const ser::SectionImage& image = layers.images[layer];
  ser::PngPicture picture;
  picture.width = image.columns;
  picture.height = image.rows;
  picture.pixelWidthMm = image.plane.columnSpacing;
  picture.pixelHeightMm = image.plane.rowSpacing;
  // Declared outside the branch because picture.samples points into it until EncodePng has run.
  std::vector<std::uint16_t> raw;
  if (image.bits == 16 && raw16) {
    raw = image.pixels;
    if (image.isSigned) {
      // PNG samples are unsigned: signed values are shifted by 32768 so that
      // viewers show them in order.
      for (std::uint16_t& nValue : raw) {
        // Flipping the top bit equals adding 32768 modulo 65536: -32768 (0x8000) becomes 0, 0
        // becomes 32768 and -1 (0xFFFF) becomes 32767.
        nValue = static_cast<std::uint16_t>(nValue ^ 0x8000u);
      }
    }
    picture.bitDepth = 16;
    picture.samples = raw.data();
    // The text lets a reader undo the shift before rescaling. With slope 1 and intercept -1024, a
    // signed PNG value of 40000 is stored value 7232, hence 6208.
    picture.comment =
        FormatText("%s; rescaled value = stored * %s + %s",
                   image.isSigned ? "signed stored values shifted by 32768: stored = PNG value - 32768"
                                  : "stored values",
                   mpr::series::FormatNumber(layers.scale.slope).c_str(),
                   mpr::series::FormatNumber(layers.scale.intercept).c_str());
  } else if (image.bits == 16) {
    // vecGrey runs parallel to images by index, so a 16-bit layer without its own entry is an
    // error, not a read past the end.
    if (layer >= layers.vecGrey.size()) {
      *error = "the layer has no grey to write";
      return false;
    }
    picture.samples = layers.vecGrey[layer].data();
  } else {
    picture.samples = image.grey.data();
  }
  return ser::EncodePng(picture, bytes, error);
}

// Adds the section to the batch and leaves committing to the caller. Whatever is neither Png nor
// Dicom falls through to NIfTI, so format must already be resolved and not ByName.
bool StageMain(const Layers& layers, OutputFormat format, const Options& options,
               const ser::DicomSource& source, std::vector<std::string>* warnings, ser::OutputBatch* batch,
               std::string* error) {
  const std::string& output = options.output;
  // The first layer's depth decides for the whole stack, so all layers must share it.
  const bool grey = !layers.images.empty() && layers.images.front().bits == 8;
  // Windowed grey has no rescale of its own.
  const ser::ValueScale scale = grey ? ser::ValueScale() : layers.scale;
  // The PNG encoder is given no file name, so its reason is kept apart and wrapped with the path;
  // the DICOM and NIfTI encoders receive output and fill *error directly.
  std::string reason;
  if (format == OutputFormat::Png) {
    if (!layers.toFolder) {
      std::string strBytes;
      if (!EncodeLayerPng(layers, 0, options.raw16, &strBytes, &reason)) {
        *error = FormatText("cannot write \"%s\": %s", output.c_str(), reason.c_str());
        return false;
      }
      return batch->AddFile(output, strBytes, error);
    }
    std::vector<std::pair<std::string, std::string>> files;
    // Encoding a long stack of cuts is the part a person waits for.
    CProgressLine progress(options.quiet ? nullptr : "encoding cuts");
    for (std::size_t k = 0; k < layers.images.size(); ++k) {
      progress.Show(k, layers.images.size());
      std::string strBytes;
      // Numbering starts at 1, and four digits is a minimum width: layer 10000 becomes
      // cut10000.png.
      const std::string nameText = FormatText("cut%04zu.png", k + 1);
      if (!EncodeLayerPng(layers, k, options.raw16, &strBytes, &reason)) {
        *error = FormatText("cannot write \"%s\": %s",
                            (std::filesystem::path(output) / nameText).string().c_str(), reason.c_str());
        return false;
      }
      files.emplace_back(nameText, std::move(strBytes));
    }
    return batch->AddFolder(output, files, error);
  }
  if (format == OutputFormat::Dicom) {
    ser::DerivedSeriesInfo info = layers.info;
    // The sum is made in long long so that it cannot overflow int, then capped: 5 gives 1005,
    // while 2147483000 gives INT_MAX. A number from the options is used unchanged.
    info.seriesNumber = options.bHasOutputSeriesNumber
                            ? options.nOutputSeriesNumber
                            : static_cast<int>(std::min<long long>(source.seriesNumber + 1000LL, INT_MAX));
    if (layers.toFolder) {
      std::vector<std::pair<std::string, std::string>> files;
      // The && keeps a failed encoding from adding anything to the batch.
      return ser::EncodeDicomCrossSections(layers.images, scale, source, info, output, &files, error) &&
             batch->AddFolder(output, files, error);
    }
    std::string strBytes;
    return ser::EncodeDicomSection(layers.images.front(), scale, source, info, output, &strBytes, error) &&
           batch->AddFile(output, strBytes, error);
  }
  // The format resolved, not the name: standard output has none.
  std::string strBytes;
  std::string warning;
  // All layers go in together, so toFolder plays no part here; only the gzip flag separates the
  // two NIfTI formats.
  if (!ser::EncodeNiftiFile(layers.images, scale, format == OutputFormat::NiftiGz, output, &strBytes,
                            &warning, error)) {
    return false;
  }
  if (!warning.empty()) {
    warnings->push_back(warning);
  }
  return batch->AddFile(output, strBytes, error);
}

}  // namespace

bool WriteLayers(const Layers& layers, OutputFormat format, const Options& options,
                 const ser::DicomSource& source, std::vector<std::string>* warnings, std::string* error) {
  // StageMain relies on this check: it reads layer 0 and images.front() without testing again.
  if (layers.images.empty()) {
    *error = "there is nothing to write";
    return false;
  }
  ser::OutputBatch batch;
  if (!StageMain(layers, format, options, source, warnings, &batch, error)) {
    return false;
  }
  if (!options.overview.empty()) {
    const Overview& overview = layers.overview;
    // The overview is encoded as PNG whatever format the section has, with three samples per pixel
    // taken straight from overview.rgb.
    ser::PngPicture picture;
    picture.width = overview.nWidth;
    picture.height = overview.nHeight;
    picture.channels = 3;
    picture.samples = overview.rgb.data();
    picture.pixelWidthMm = overview.columnMm;
    picture.pixelHeightMm = overview.rowMm;
    std::string strBytes;
    std::string reason;
    if (!ser::EncodePng(picture, &strBytes, &reason)) {
      *error = FormatText("cannot write \"%s\": %s", options.overview.c_str(), reason.c_str());
      return false;
    }
    if (!batch.AddFile(options.overview, strBytes, error)) {
      return false;
    }
  }
  // Must stay last: by now both outputs are encoded and added, so no later encoding error can
  // leave a section without its overview.
  return batch.Commit(error);
}

}  // namespace mprtool
