// The command line of mpr-reslice, parsed into plain values without touching
// any file, so that every malformed form can be tried directly.
#pragma once

#include <string>
#include <vector>

#include "ReformatOptions.h"

namespace mprtool {

enum class SectionMode { Linear, Bezier, Trilinear, Reformat };

// Which end of the stack the section's top row shows.
enum class RowOrder {
  HeadUp,  // the superior end where the slice normal has a head-foot component, else the first slice
  First,   // the first slice (the lowest along the normal)
  Last,    // the last slice
};

struct Options {
  bool help = false;
  bool version = false;
  std::string folder;       // the input: a folder, a DICOM or NIfTI file; empty: the built-in phantom
  bool hasVolume = false;   // false: volume 0
  long long volume = 0;     // the volume of a multi-frame or 4-D file, from 0
  bool quiet = false;       // errors only: no warnings, progress or run line
  bool recursive = false;   // the folders below folder too
  bool bAllowGaps = false;  // a series with a slice missing where a file could not be read is read
  bool list = false;        // list the series found, write nothing
  std::string series;       // empty: the largest series; else its number (from 1) or UID
  bool hasLine = false;     // false: the slice's diagonal
  int line[4] = {};         // x0, y0, x1, y1 in slice pixels
  SectionMode mode = SectionMode::Linear;
  bool modeGiven = false;  // --mode was given: no option or input switches it to reformat
  RowOrder rowOrder = RowOrder::HeadUp;
  bool hasWindow = false;  // false: the series' own window or its value range
  double windowCenter = 0.0;
  double windowWidth = 0.0;
  bool hasPitch = false;  // false: the in-plane pixel spacing along the line
  double pitch = 0.0;     // mm between output rows, trilinear and reformat only
  bool raw16 = false;
  bool hasMaxMemory = false;  // false: half the machine's physical memory
  double maxMemory = 0.0;     // bytes the decoded series may take, > 0
  std::string output = "section.png";
  std::string overview;                 // empty: no overview
  bool bHasOutputSeriesNumber = false;  // false: the source's SeriesNumber + 1000
  int nOutputSeriesNumber = 0;          // DICOM output's SeriesNumber, from 1
  ReformatOptions reformat;
};

// Parses the arguments after the program name (with CLI11). Returns false
// with a one-line reason in *error for an unknown option, a missing,
// malformed or out-of-range value, an option given twice, a second input,
// --line with --curve, --pitch or --raw16 with an 8-bit mode, options of the
// reformat mode with another mode given (ResolveReformatOptions), or the
// same file for the section and the overview; *pOptions is then untouched.
// --max-memory takes bytes, or a number with K, M, G or T (powers of 1024).
// "--" ends the options; "--name=value" equals "--name value".
bool ParseOptions(const std::vector<std::string>& args, Options* pOptions, std::string* error);

// The --help text: the options in their groups (input, section, reformat,
// output, other).
const char* UsageText();

// Name of a mode as the command line spells it.
const char* ModeName(SectionMode mode);

}  // namespace mprtool
