#include "ReformatOptions.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include <mpr/series/Text.h>

#include "Options.h"

namespace mprtool {
namespace {

using mpr::series::FormatText;

// One finite number at p, as from_chars reads it, a leading '+' allowed.
bool ParseNumber(const char** pp, const char* pEnd, double* pValue) {
  const char* p = *pp;
  if (p != pEnd && *p == '+') {
    ++p;
    if (p != pEnd && *p == '-') return false;
  }
  const std::from_chars_result result = std::from_chars(p, pEnd, *pValue);
  if (result.ec != std::errc() || result.ptr == p || !std::isfinite(*pValue)) return false;
  *pp = result.ptr;
  return true;
}

// Numbers separated by commas (and, where bPairs, pairs separated by
// spaces: "x,y x,y"), nothing else.
bool ParseNumbers(const std::string& strText, bool bPairs, std::vector<double>* pValues) {
  const char* p = strText.data();
  const char* pEnd = p + strText.size();
  std::vector<double> vecValues;
  while (bPairs && p != pEnd && *p == ' ') ++p;
  for (;;) {
    double dValue;
    if (!ParseNumber(&p, pEnd, &dValue)) return false;
    vecValues.push_back(dValue);
    if (bPairs) {
      const bool bSecond = vecValues.size() % 2 == 0;
      const char* pSpaces = p;
      while (p != pEnd && *p == ' ') ++p;
      if (p == pEnd) break;
      if (bSecond ? p == pSpaces : (p != pSpaces || *p != ',')) return false;
      if (!bSecond) ++p;
    } else {
      if (p == pEnd) break;
      if (*p != ',') return false;
      ++p;
    }
  }
  *pValues = std::move(vecValues);
  return true;
}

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

bool IsReformatOption(const std::string& strName, bool* pTakesValue) {
  static const char* const kValued[] = {"--line", "--curve",     "--units",  "--sampling",
                                        "--slab", "--slab-mode", "--format", "--cross-sections"};
  for (const char* pszName : kValued) {
    if (strName == pszName) {
      *pTakesValue = true;
      return true;
    }
  }
  *pTakesValue = false;
  return strName == "--smooth";
}

bool ApplyReformatOption(const std::string& strName, const std::string& strValue,
                         tagReformatOptions* pOptions, std::string* pError) {
  if (strName == "--smooth") {
    pOptions->bSmooth = true;
  } else if (strName == "--line" || strName == "--curve") {
    if (pOptions->bHasPath) {
      *pError = "--line and --curve name one path; give one of them";
      return false;
    }
    const bool bCurve = strName == "--curve";
    std::vector<double> vecValues;
    if (!ParseNumbers(strValue, bCurve, &vecValues) ||
        (bCurve ? vecValues.size() < 4 || vecValues.size() % 2 != 0 : vecValues.size() != 4)) {
      *pError = bCurve ? FormatText("--curve takes two or more points \"X,Y X,Y ...\", not \"%s\"",
                                    strValue.c_str())
                       : FormatText("--line takes four numbers X0,Y0,X1,Y1, not \"%s\"", strValue.c_str());
      return false;
    }
    pOptions->bHasPath = true;
    pOptions->bCurve = bCurve;
    pOptions->vecPath = std::move(vecValues);
  } else if (strName == "--units") {
    if (strValue == "px" || strValue == "pixels") {
      pOptions->nUnits = UNITS_PIXELS;
    } else if (strValue == "mm") {
      pOptions->nUnits = UNITS_MM;
    } else {
      *pError = FormatText("--units takes px or mm, not \"%s\"", strValue.c_str());
      return false;
    }
  } else if (strName == "--sampling") {
    if (strValue == "linear") {
      pOptions->nSampling = SAMPLING_LINEAR;
    } else if (strValue == "nearest") {
      pOptions->nSampling = SAMPLING_NEAREST;
    } else {
      *pError = FormatText("--sampling takes nearest or linear, not \"%s\"", strValue.c_str());
      return false;
    }
    pOptions->bHasSampling = true;
  } else if (strName == "--slab") {
    std::vector<double> vecValues;
    if (!ParseNumbers(strValue, false, &vecValues) || vecValues.size() != 1 || !(vecValues[0] >= 0.0)) {
      *pError =
          FormatText("--slab takes a thickness in millimetres (0 or more), not \"%s\"", strValue.c_str());
      return false;
    }
    pOptions->dSlab = vecValues[0];
  } else if (strName == "--slab-mode") {
    if (strValue == "max") {
      pOptions->nSlabMode = SLAB_MAX;
    } else if (strValue == "min") {
      pOptions->nSlabMode = SLAB_MIN;
    } else if (strValue == "mean") {
      pOptions->nSlabMode = SLAB_MEAN;
    } else {
      *pError = FormatText("--slab-mode takes max, min or mean, not \"%s\"", strValue.c_str());
      return false;
    }
    pOptions->bHasSlabMode = true;
  } else if (strName == "--cross-sections") {
    std::vector<double> vecValues;
    if (!ParseNumbers(strValue, false, &vecValues) || vecValues.size() != 2 || !(vecValues[0] > 0.0) ||
        !(vecValues[1] > 0.0)) {
      *pError = FormatText("--cross-sections takes two positive millimetres STEP,WIDTH, not \"%s\"",
                           strValue.c_str());
      return false;
    }
    pOptions->bCrossSections = true;
    pOptions->dCutStep = vecValues[0];
    pOptions->dCutWidth = vecValues[1];
  } else if (strName == "--format") {
    const EOutputFormat kFormats[] = {FORMAT_PNG, FORMAT_DICOM, FORMAT_NIFTI, FORMAT_NIFTI_GZ};
    for (const EOutputFormat nFormat : kFormats) {
      if (strValue == FormatName(nFormat)) pOptions->nFormat = nFormat;
    }
    if (pOptions->nFormat == FORMAT_BY_NAME) {
      *pError = FormatText("--format takes png, dcm, nii or nii.gz, not \"%s\"", strValue.c_str());
      return false;
    }
  }
  return true;
}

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
  if (r.bCurve) {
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
