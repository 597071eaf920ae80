#include "ReformatOptions.h"

#include <cctype>
#include <cmath>

#include <mpr/series/Text.h>

#include "Options.h"

namespace mprtool {
namespace {

using mpr::series::FormatText;

bool EndsWith(const std::string& strText, const char* pszEnd) {
  const std::string strEnd(pszEnd);
  if (strText.size() < strEnd.size()) return false;
  for (std::size_t i = 0; i < strEnd.size(); ++i) {
    const char c = strText[strText.size() - strEnd.size() + i];
    if (std::tolower(static_cast<unsigned char>(c)) != strEnd[i]) return false;
  }
  return true;
}

bool IsWhole(double dValue) { return std::floor(dValue) == dValue && std::fabs(dValue) < 1e9; }

}  // namespace

bool ResolveReformatOptions(tagOptions* pOptions, bool bModeGiven, bool bOutputGiven, std::string* pError) {
  if (pOptions->reformat.bCrossSections && !bOutputGiven) {
    pOptions->strOutput = "cross-sections";
  }
  const tagReformatOptions& r = pOptions->reformat;
  bool bWholeLine = true;
  for (const double dValue : r.vecPath) bWholeLine = bWholeLine && IsWhole(dValue);
  bool bHasExtension = false;
  EOutputFormat nFormat =
      r.nFormat != FORMAT_BY_NAME ? r.nFormat : FormatOfName(pOptions->strOutput, &bHasExtension);
  // What only the reformat API makes, and why.
  const char* pszNeed = nullptr;
  if (r.space.Any()) {
    pszNeed = r.space.bPlane ? "--plane" : r.space.bView ? "--view" : "--centreline";
  } else if (r.bCurve) {
    pszNeed = "--curve";
  } else if (r.dSlab > 0.0) {
    pszNeed = "--slab";
  } else if (r.bCrossSections) {
    pszNeed = "--cross-sections";
  } else if (r.nUnits == UNITS_MM) {
    pszNeed = "--units mm";
  } else if (!bWholeLine) {
    pszNeed = "a sub-pixel --line";
  } else if (r.bSmooth) {
    pszNeed = "--smooth";
  } else if (r.bHasSampling) {
    pszNeed = "--sampling";
  } else if (r.bHasSlabMode) {
    pszNeed = "--slab-mode";
  } else if (!bModeGiven &&
             (nFormat == FORMAT_DICOM || nFormat == FORMAT_NIFTI || nFormat == FORMAT_NIFTI_GZ)) {
    // Without --mode a DICOM or NIfTI output takes the reformat's real
    // positions; a mode asked for writes its own result.
    pszNeed = "a DICOM or NIfTI output";
  }
  if (pszNeed != nullptr && pOptions->nMode != MODE_REFORMAT) {
    if (bModeGiven) {
      *pError = FormatText("%s needs --mode reformat (not %s)", pszNeed, ModeName(pOptions->nMode));
      return false;
    }
    pOptions->nMode = MODE_REFORMAT;
  }
  if (pOptions->nMode != MODE_REFORMAT && r.bHasPath) {
    for (int i = 0; i < 4; ++i)
      pOptions->anLine[i] = static_cast<int>(r.vecPath[static_cast<std::size_t>(i)]);
    pOptions->bHasLine = true;
  }
  if (pOptions->bHasPitch && pOptions->nMode != MODE_TRILINEAR && pOptions->nMode != MODE_REFORMAT) {
    *pError =
        "--pitch applies to --mode trilinear and reformat only (the 8-bit modes have a fixed row pitch)";
    return false;
  }
  if (pOptions->bRaw16 && pOptions->nMode != MODE_TRILINEAR && pOptions->nMode != MODE_REFORMAT) {
    *pError = "--raw16 applies to --mode trilinear and reformat only (the 8-bit modes have no 16-bit result)";
    return false;
  }
  if (pOptions->bRaw16 && nFormat != FORMAT_PNG && nFormat != FORMAT_BY_NAME) {
    *pError = "--raw16 applies to a PNG output (DICOM and NIfTI always hold the 16-bit values)";
    return false;
  }
  if (r.bCrossSections && !pOptions->strOverview.empty() && pOptions->strOverview == pOptions->strOutput) {
    *pError = "the overview cannot be written into the cross-sections' output";
    return false;
  }
  return true;
}

EOutputFormat FormatOfName(const std::string& strName, bool* pHasExtension) {
  const std::size_t nSlash = strName.find_last_of('/');
  const std::string strLast = nSlash == std::string::npos ? strName : strName.substr(nSlash + 1);
  const std::size_t nDot = strLast.find_last_of('.');
  *pHasExtension = nDot != std::string::npos && nDot > 0 && nDot + 1 < strLast.size();
  if (EndsWith(strLast, ".nii.gz") && strLast.size() > 7) return FORMAT_NIFTI_GZ;
  if (EndsWith(strLast, ".nii") && strLast.size() > 4) return FORMAT_NIFTI;
  if (EndsWith(strLast, ".dcm") && strLast.size() > 4) return FORMAT_DICOM;
  if (EndsWith(strLast, ".png") && strLast.size() > 4) return FORMAT_PNG;
  return FORMAT_BY_NAME;
}

const char* FormatName(EOutputFormat nFormat) {
  switch (nFormat) {
    case FORMAT_PNG:
      return "png";
    case FORMAT_DICOM:
      return "dcm";
    case FORMAT_NIFTI:
      return "nii";
    case FORMAT_NIFTI_GZ:
      return "nii.gz";
    case FORMAT_BY_NAME:
      break;
  }
  return "?";
}

}  // namespace mprtool
