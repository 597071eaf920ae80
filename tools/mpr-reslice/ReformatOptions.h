// The command line of the reformat mode (the reformat API): the path, its
// units, sampling, slab, cross-sections and the output format, as
// ParseOptions fills them in, and which mode they ask for.
#pragma once

#include <string>
#include <vector>

namespace mprtool {

struct Options;

enum class Units { Pixels, Mm };
enum class Sampling { Linear, Nearest };
enum class SlabMode { Max, Min, Mean };

// The format of the output, by its name's ending or as --format says.
enum class OutputFormat { ByName, Png, Dicom, Nifti, NiftiGz };

struct ReformatOptions {
  bool hasPath = false;      // false: the slice's diagonal
  bool curve = false;        // the path came from --curve
  std::vector<double> path;  // x0, y0, x1, y1, ... in units, in the middle slice's frame
  Units units = Units::Pixels;
  bool smooth = false;  // a smoothed (Catmull-Rom) curve through the points
  bool hasSampling = false;
  Sampling sampling = Sampling::Linear;
  double slab = 0.0;  // mm across the surface; 0 no slab
  bool hasSlabMode = false;
  SlabMode slabMode = SlabMode::Max;
  bool crossSections = false;
  double cutStep = 0.0;   // mm of arc between cuts
  double cutWidth = 0.0;  // mm across each cut
  OutputFormat format = OutputFormat::ByName;
};

// After all options are read: the mode becomes reformat when it was not
// given and a curve, a slab, cross-sections, a sub-pixel or mm path, or a
// DICOM or NIfTI output asks for it (the integer line also goes to
// pOptions->line for the other modes); false with a reason for options
// the chosen mode does not take. Cross-sections without -o go to the folder
// "cross-sections".
bool ResolveReformatOptions(Options* pOptions, bool modeGiven, bool outputGiven, std::string* error);

// The format named by nameText's ending (.png, .dcm, .nii, .nii.gz, in any
// case), or OutputFormat::ByName for none of them. *hasExtension tells a name
// with another ending (".jpg") from one with none.
OutputFormat FormatOfName(const std::string& nameText, bool* hasExtension);

// The name of a format as --format spells it.
const char* FormatName(OutputFormat format);

}  // namespace mprtool
