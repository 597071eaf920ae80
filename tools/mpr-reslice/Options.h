// The command line of mpr-reslice, parsed into plain values without touching
// any file, so that every malformed form can be tried directly.
#pragma once

#include <string>
#include <vector>

#include "ReformatOptions.h"

namespace mprtool {

enum ESectionMode { MODE_LINEAR, MODE_BEZIER, MODE_TRILINEAR, MODE_REFORMAT };

// Which end of the stack the section's top row shows.
enum ERowOrder {
  ROWS_HEAD_UP,  // the superior end where the slice normal has a head-foot component, else the first slice
  ROWS_FIRST,    // the first slice (the lowest along the normal)
  ROWS_LAST,     // the last slice
};

struct tagOptions {
  bool bHelp = false;
  bool bVersion = false;
  std::string strFolder;    // the input: a folder, a DICOM or NIfTI file; empty: the built-in phantom
  bool bHasVolume = false;  // false: volume 0
  long long nVolume = 0;    // the volume of a multi-frame or 4-D file, from 0
  bool bQuiet = false;      // errors only: no warnings, progress or run line
  bool bRecursive = false;  // the folders below strFolder too
  bool bAllowGaps = false;  // a series with a slice missing where a file could not be read is read
  bool bList = false;       // list the series found, write nothing
  std::string strSeries;    // empty: the largest series; else its number (from 1) or UID
  bool bHasLine = false;    // false: the slice's diagonal
  int anLine[4] = {};       // x0, y0, x1, y1 in slice pixels
  ESectionMode nMode = MODE_LINEAR;
  bool bModeGiven = false;  // --mode was given: no option or input switches it to reformat
  ERowOrder nRows = ROWS_HEAD_UP;
  bool bHasWindow = false;  // false: the series' own window or its value range
  double dWindowCenter = 0.0;
  double dWindowWidth = 0.0;
  bool bHasPitch = false;  // false: the in-plane pixel spacing along the line
  double dPitch = 0.0;     // mm between output rows, trilinear and reformat only
  bool bRaw16 = false;
  bool bHasMaxMemory = false;  // false: half the machine's physical memory
  double dMaxMemory = 0.0;     // bytes the decoded series may take, > 0
  std::string strOutput = "section.png";
  std::string strOverview;              // empty: no overview
  bool bHasOutputSeriesNumber = false;  // false: the source's SeriesNumber + 1000
  int nOutputSeriesNumber = 0;          // DICOM output's SeriesNumber, from 1
  tagReformatOptions reformat;
};

// Parses the arguments after the program name (with CLI11). Returns false
// with a one-line reason in *pError for an unknown option, a missing,
// malformed or out-of-range value, an option given twice, a second input,
// --line with --curve, --pitch or --raw16 with an 8-bit mode, options of the
// reformat mode with another mode given (ResolveReformatOptions), or the
// same file for the section and the overview; *pOptions is then untouched.
// --max-memory takes bytes, or a number with K, M, G or T (powers of 1024).
// "--" ends the options; "--name=value" equals "--name value".
bool ParseOptions(const std::vector<std::string>& vecArgs, tagOptions* pOptions, std::string* pError);

// The --help text: the options in their groups (input, section, reformat,
// output, other).
const char* UsageText();

// Name of a mode as the command line spells it.
const char* ModeName(ESectionMode nMode);

}  // namespace mprtool
