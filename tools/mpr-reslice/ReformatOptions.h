// The command line of the reformat mode (the reformat API): the path, its
// units, sampling, slab, cross-sections and the output format, as
// ParseOptions fills them in, and which mode they ask for.
#pragma once

#include <string>
#include <vector>

namespace mprtool {

struct tagOptions;

enum EUnits { UNITS_PIXELS, UNITS_MM };
enum ESampling { SAMPLING_LINEAR, SAMPLING_NEAREST };
enum ESlabMode { SLAB_MAX, SLAB_MIN, SLAB_MEAN };

// The format of the output, by its name's ending or as --format says.
enum EOutputFormat { FORMAT_BY_NAME, FORMAT_PNG, FORMAT_DICOM, FORMAT_NIFTI, FORMAT_NIFTI_GZ };

struct tagReformatOptions {
  bool bHasPath = false;        // false: the slice's diagonal
  bool bCurve = false;          // the path came from --curve
  std::vector<double> vecPath;  // x0, y0, x1, y1, ... in nUnits, in the middle slice's frame
  EUnits nUnits = UNITS_PIXELS;
  bool bSmooth = false;  // a smoothed (Catmull-Rom) curve through the points
  bool bHasSampling = false;
  ESampling nSampling = SAMPLING_LINEAR;
  double dSlab = 0.0;  // mm across the surface; 0 no slab
  bool bHasSlabMode = false;
  ESlabMode nSlabMode = SLAB_MAX;
  bool bCrossSections = false;
  double dCutStep = 0.0;   // mm of arc between cuts
  double dCutWidth = 0.0;  // mm across each cut
  EOutputFormat nFormat = FORMAT_BY_NAME;
};

// After all options are read: the mode becomes reformat when it was not
// given and a curve, a slab, cross-sections, a sub-pixel or mm path, or a
// DICOM or NIfTI output asks for it (the integer line also goes to
// pOptions->anLine for the other modes); false with a reason for options
// the chosen mode does not take. Cross-sections without -o go to the folder
// "cross-sections".
bool ResolveReformatOptions(tagOptions* pOptions, bool bModeGiven, bool bOutputGiven, std::string* pError);

// The format named by strName's ending (.png, .dcm, .nii, .nii.gz, in any
// case), or FORMAT_BY_NAME for none of them. *pHasExtension tells a name
// with another ending (".jpg") from one with none.
EOutputFormat FormatOfName(const std::string& strName, bool* pHasExtension);

// The name of a format as --format spells it.
const char* FormatName(EOutputFormat nFormat);

}  // namespace mprtool
