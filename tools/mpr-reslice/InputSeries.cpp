/*
 * Recognises NIfTI input by name, reads one volume of it within a memory bound, and checks that a
 * stack's spacing suits the chosen mode. MPR_RESLICE_NIFTI decides at build time whether NIfTI is
 * read at all; without it the same functions exist, and ReadNiftiInput fails with a message.
 */
#include "InputSeries.h"

#include <algorithm>
#include <cctype>

#include <mpr/series/DicomFile.h>
#include <mpr/series/Text.h>
#if defined(MPR_RESLICE_NIFTI)
#include <mpr/series/NiftiFile.h>
#endif

#include "Messages.h"

namespace mprtool {

using mpr::series::FormatText;

bool IsNiftiName(const std::string& strPath) {
  std::string strLower = strPath;
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
  // above 0x7F may be as plain char.
  std::transform(strLower.begin(), strLower.end(), strLower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto EndsWith = [&](const std::string& strEnd) {
    // Strictly longer, so a name that is nothing but ".nii" does not count.
    return strLower.size() > strEnd.size() &&
           strLower.compare(strLower.size() - strEnd.size(), strEnd.size(), strEnd) == 0;
  };
  return EndsWith(".nii") || EndsWith(".nii.gz");
}

bool ReadNiftiInput(const std::string& strPath, long long nVolume, double dMaxMemory,
                    std::vector<mpr::series::Slice>* pSlices, std::vector<std::string>* pWarnings,
                    std::string* pError) {
#if defined(MPR_RESLICE_NIFTI)
  double dBytes = 0.0;
  // *pSlices and *pWarnings are assigned only after both library calls and the size test have
  // passed, so a failure leaves them as they were.
  if (!mpr::series::NiftiVolumeBytes(strPath, &dBytes, pError)) {
    return false;
  }
  if (dBytes > dMaxMemory) {
    *pError = FormatText("the volume takes %s decoded, more than the %s allowed (--max-memory)",
                         FormatBytes(dBytes).c_str(), FormatBytes(dMaxMemory).c_str());
    return false;
  }
  mpr::series::NiftiVolume volume;
  if (!mpr::series::ReadNiftiFile(strPath, nVolume, &volume, pError)) {
    return false;
  }
  // Any other number must have been asked for, so only volume 0, which is also the default, gets
  // this note.
  if (volume.volumes > 1 && nVolume == 0) {
    volume.warnings.push_back(
        FormatText("the file holds %lld volumes; volume 0 is read (--volume K for another)", volume.volumes));
  }
  *pSlices = std::move(volume.slices);
  *pWarnings = std::move(volume.warnings);
  return true;
#else
  (void)nVolume;
  (void)dMaxMemory;
  (void)pSlices;
  (void)pWarnings;
  *pError = FormatText("%s is a NIfTI file, and this mpr-reslice is built without libnifti", strPath.c_str());
  return false;
#endif
}

bool NeedsEvenSpacing(ESectionMode nMode) {
  // Named one by one, so that a mode added later samples at real positions
  // unless it is listed here.
  return nMode == MODE_LINEAR || nMode == MODE_BEZIER || nMode == MODE_TRILINEAR;
}

bool CheckSpacingForMode(const mpr::series::SeriesLayout& layout, ESectionMode nMode, std::string* pError) {
  // An uneven stack passes with MODE_REFORMAT and is refused with MODE_LINEAR; an even one passes
  // in every mode.
  if (layout.evenly_spaced || !NeedsEvenSpacing(nMode)) {
    return true;
  }
  *pError = FormatText(
      "%s; --mode %s needs evenly spaced slices, --mode reformat samples them at their own "
      "positions",
      layout.spacing_note.c_str(), ModeName(nMode));
  return false;
}

std::string ReaderVersions() {
  std::string strText = "GDCM " + mpr::series::GdcmLibraryVersion();
#if defined(MPR_RESLICE_NIFTI)
  strText += ", libnifti " + mpr::series::NiftiLibraryVersion();
#else
  strText += ", no libnifti";
#endif
  return strText;
}

}  // namespace mprtool
