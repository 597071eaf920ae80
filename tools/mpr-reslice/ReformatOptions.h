// The command line of the reformat mode (the reformat API): the path, its
// units, sampling, slab, cross-sections and the output format, as
// ParseOptions fills them in, and which mode they ask for.
#pragma once

#include <string>
#include <vector>

namespace mprtool {

struct tagOptions;

enum EUnits { UNITS_PIXELS, UNITS_MM };
enum ESampling { SAMPLING_LINEAR, SAMPLING_NEAREST, SAMPLING_CUBIC };
enum ESlabMode { SLAB_MAX, SLAB_MIN, SLAB_MEAN };

// The linked orthogonal view --view names.
enum EView { VIEW_AXIAL, VIEW_CORONAL, VIEW_SAGITTAL };
enum ECurved { CPR_STRAIGHTENED, CPR_STRETCHED };

// The sections in patient mm: a plane, a linked view or a centreline.
struct tagSpaceOptions {
  bool bPlane = false;  // --plane: centre, axes and size
  double adCentre[3] = {};
  bool bHasAxes = false;
  double adAxes[6] = {};  // u then v
  bool bHasSize = false;  // false: as wide and high as the stack reaches from the centre
  int anSize[2] = {};     // columns, rows
  bool bHasSpacing = false;
  double dSpacing = 0.0;  // mm between pixels (and between a CPR's rows)
  bool bView = false;
  EView nView = VIEW_AXIAL;
  bool bHasAt = false;  // false: the stack's centre
  double adAt[3] = {};
  bool bCentreline = false;
  std::vector<double> vecCentreline;  // x, y, z, ...; empty when strCentrelineFile names them
  std::string strCentrelineFile;      // a JSON array of [x, y, z], read with the series
  ECurved nCpr = CPR_STRAIGHTENED;
  double dAngle = 0.0;   // degrees around the centreline
  double dWidth = 40.0;  // mm across a CPR

  bool Any() const { return bPlane || bView || bCentreline; }
};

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
  tagSpaceOptions space;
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
