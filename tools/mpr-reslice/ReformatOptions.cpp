/*
 * Settles, once the command line is read, which mode the options ask for and whether that mode
 * accepts them. ResolveReformatOptions works in stages that build on each other: it fills in the
 * default output name, takes the format from --format or from the name, switches the mode if
 * something needs the reformat, and only then checks the options that depend on the final mode.
 * FormatOfName and FormatName translate between formats and their spellings.
 */
#include "ReformatOptions.h"

#include <cctype>
#include <cmath>

#include <mpr/series/Text.h>

#include "Options.h"

namespace mprtool {
namespace {

using mpr::series::FormatText;

// Only strText is lowered, so pszEnd must be given in lower case.
bool EndsWith(const std::string& strText, const char* pszEnd) {
  const std::string end(pszEnd);
  if (strText.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    const char c = strText[strText.size() - end.size() + i];
    if (std::tolower(static_cast<unsigned char>(c)) != end[i]) return false;
  }
  return true;
}

// The bound keeps the later cast of a path coordinate to int within range.
bool IsWhole(double value) { return std::floor(value) == value && std::fabs(value) < 1e9; }

}  // namespace

bool ResolveReformatOptions(Options* pOptions, bool modeGiven, bool outputGiven, std::string* error) {
  // Has to come before the format is taken from the name below.
  if (pOptions->reformat.crossSections && !outputGiven) {
    pOptions->output = "cross-sections";
  }
  const ReformatOptions& r = pOptions->reformat;
  bool wholeLine = true;
  for (const double value : r.path) wholeLine = wholeLine && IsWhole(value);
  bool hasExtension = false;
  OutputFormat format =
      r.format != OutputFormat::ByName ? r.format : FormatOfName(pOptions->output, &hasExtension);
  // What only the reformat API makes, and why.
  const char* pszNeed = nullptr;
  // The first match is the one named in the error, so the order decides what the user reads when
  // several options need the reformat.
  if (r.curve) {
    pszNeed = "--curve";
  } else if (r.slab > 0.0) {
    pszNeed = "--slab";
  } else if (r.crossSections) {
    pszNeed = "--cross-sections";
  } else if (r.units == Units::Mm) {
    pszNeed = "--units mm";
  } else if (!wholeLine) {
    pszNeed = "a sub-pixel --line";
  } else if (r.smooth) {
    pszNeed = "--smooth";
  } else if (r.hasSampling) {
    pszNeed = "--sampling";
  } else if (r.hasSlabMode) {
    pszNeed = "--slab-mode";
  } else if (!modeGiven && (format == OutputFormat::Dicom || format == OutputFormat::Nifti ||
                            format == OutputFormat::NiftiGz)) {
    // Without --mode a DICOM or NIfTI output takes the reformat's real
    // positions; a mode asked for writes its own result.
    pszNeed = "a DICOM or NIfTI output";
  }
  if (pszNeed != nullptr && pOptions->mode != SectionMode::Reformat) {
    if (modeGiven) {
      *error = FormatText("%s needs --mode reformat (not %s)", pszNeed, ModeName(pOptions->mode));
      return false;
    }
    pOptions->mode = SectionMode::Reformat;
  }
  // Here the path is known to be whole pixels from --line: a curve, millimetres or a fraction
  // would have made the mode reformat or returned an error above. The casts therefore lose
  // nothing.
  if (pOptions->mode != SectionMode::Reformat && r.hasPath) {
    for (int i = 0; i < 4; ++i) pOptions->line[i] = static_cast<int>(r.path[static_cast<std::size_t>(i)]);
    pOptions->hasLine = true;
  }
  // Tested against the resolved mode, so --pitch with --slab and no --mode passes.
  if (pOptions->hasPitch && pOptions->mode != SectionMode::Trilinear &&
      pOptions->mode != SectionMode::Reformat) {
    *error = "--pitch applies to --mode trilinear and reformat only (the 8-bit modes have a fixed row pitch)";
    return false;
  }
  if (pOptions->raw16 && pOptions->mode != SectionMode::Trilinear &&
      pOptions->mode != SectionMode::Reformat) {
    *error = "--raw16 applies to --mode trilinear and reformat only (the 8-bit modes have no 16-bit result)";
    return false;
  }
  // ByName passes because the name has not told the format yet.
  if (pOptions->raw16 && format != OutputFormat::Png && format != OutputFormat::ByName) {
    *error = "--raw16 applies to a PNG output (DICOM and NIfTI always hold the 16-bit values)";
    return false;
  }
  if (r.crossSections && !pOptions->overview.empty() && pOptions->overview == pOptions->output) {
    *error = "the overview cannot be written into the cross-sections' output";
    return false;
  }
  return true;
}

// Only the part after the last slash counts, so "a.png/scan" has no extension. A name that is
// nothing but an ending, such as ".png", gives ByName and no extension, while "scan.jpg" gives
// ByName with one.
OutputFormat FormatOfName(const std::string& nameText, bool* hasExtension) {
  const std::size_t slash = nameText.find_last_of('/');
  const std::string last = slash == std::string::npos ? nameText : nameText.substr(slash + 1);
  const std::size_t dot = last.find_last_of('.');
  *hasExtension = dot != std::string::npos && dot > 0 && dot + 1 < last.size();
  if (EndsWith(last, ".nii.gz") && last.size() > 7) return OutputFormat::NiftiGz;
  if (EndsWith(last, ".nii") && last.size() > 4) return OutputFormat::Nifti;
  if (EndsWith(last, ".dcm") && last.size() > 4) return OutputFormat::Dicom;
  if (EndsWith(last, ".png") && last.size() > 4) return OutputFormat::Png;
  return OutputFormat::ByName;
}

const char* FormatName(OutputFormat format) {
  switch (format) {
    case OutputFormat::Png:
      return "png";
    case OutputFormat::Dicom:
      return "dcm";
    case OutputFormat::Nifti:
      return "nii";
    case OutputFormat::NiftiGz:
      return "nii.gz";
    case OutputFormat::ByName:
      break;
  }
  return "?";
}

}  // namespace mprtool
