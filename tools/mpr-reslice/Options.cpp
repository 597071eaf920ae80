/*
 * Turns the command line into a tagOptions and holds the usage text. ParseOptions walks the
 * arguments once: TakesValue and IsFlag classify each name, then flags are set in place, reformat
 * options go to ApplyReformatOption and the remaining values to ApplyValue. Checks that involve
 * several options wait until the walk is over. Everything is collected in a local copy that
 * reaches the caller only on success, so the helpers may leave it half changed when they fail.
 */
#include "Options.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <set>

#include <mpr/series/Text.h>

namespace mprtool {
namespace {

using mpr::series::FormatNumber;
using mpr::series::FormatText;

// Comma-separated numbers, nothing else: no spaces, no empty fields.
template <class T>
bool ParseList(const std::string& strText, T* pValues, std::size_t nCount) {
  // T selects the from_chars overload, so one parser serves doubles and integers. Values are
  // stored as they are read: a failure at the third field leaves the first two written.
  const char* p = strText.data();
  const char* pEnd = p + strText.size();
  for (std::size_t i = 0; i < nCount; ++i) {
    // The comma is demanded between fields only, so a leading one fails as a number, and a
    // trailing one fails the end test after the last field.
    if (i > 0) {
      if (p == pEnd || *p != ',') {
        return false;
      }
      ++p;
    }
    // from_chars takes no leading '+' but a person may write one.
    if (p != pEnd && *p == '+') {
      ++p;
      // Without this test "+-5" would pass as -5, since from_chars accepts the minus once the plus
      // is skipped.
      if (p != pEnd && *p == '-') {
        return false;
      }
    }
    // from_chars stops at the first character it cannot use. An integer T reads "1.5" as 1 and
    // stops at the dot, which the next comma test or the end test then refuses.
    const std::from_chars_result result = std::from_chars(p, pEnd, pValues[i]);
    if (result.ec != std::errc() || result.ptr == p) {
      return false;
    }
    p = result.ptr;
  }
  // Refuses surplus text: "1,2,3" with nCount 2 stops at the second comma, short of pEnd.
  return p == pEnd;
}

bool ParseDoubles(const std::string& strText, double* pValues, std::size_t nCount) {
  if (!ParseList(strText, pValues, nCount)) {
    return false;
  }
  // from_chars reads "inf" and "nan" as valid doubles, so they have to be refused separately.
  for (std::size_t i = 0; i < nCount; ++i) {
    if (!std::isfinite(pValues[i])) {
      return false;
    }
  }
  return true;
}

// Bytes, or a number followed by K, M, G or T, powers of 1024.
bool ParseSize(const std::string& strText, double* pBytes) {
  static const char kUnits[] = "KMGT";
  std::string strNumber = strText;
  double dScale = 1.0;
  if (!strNumber.empty()) {
    // The suffix counts in either case. For "4G" the match is at index 2, so the scale is 2^30 and
    // the result 4294967296 bytes.
    const char cLast = static_cast<char>(std::toupper(static_cast<unsigned char>(strNumber.back())));
    // cLast is fixed before the loop, so at most one letter is taken off: "4GG" becomes "4G",
    // which then fails as a number. A bare "K" leaves an empty string, which fails too.
    for (int i = 0; kUnits[i] != '\0'; ++i) {
      if (cLast == kUnits[i]) {
        dScale = std::ldexp(1.0, 10 * (i + 1));
        strNumber.pop_back();
      }
    }
  }
  double dValue = 0.0;
  // The product is tested as well, since a finite number can overflow once scaled, as "1e308T"
  // does. *pBytes is written only after all three tests pass.
  if (!ParseDoubles(strNumber, &dValue, 1) || !(dValue > 0.0) || !std::isfinite(dValue * dScale)) {
    return false;
  }
  *pBytes = dValue * dScale;
  return true;
}

// IsReformatOption is asked first; when it knows the name, its answer on the value settles the
// matter. A name that both this and IsFlag turn down is reported by ParseOptions as unknown, so a
// new option must be added to one of them as well as to the code that applies it.
bool TakesValue(const std::string& strName) {
  bool bTakesValue = false;
  if (IsReformatOption(strName, &bTakesValue)) {
    return bTakesValue;
  }
  return strName == "--mode" || strName == "--window" || strName == "--pitch" || strName == "-o" ||
         strName == "--output" || strName == "--overview" || strName == "--max-memory" ||
         strName == "--series" || strName == "--rows" || strName == "--volume";
}

// The counterpart of TakesValue: a reformat option is a flag exactly when it takes no value. Both
// spellings of help are listed because ParseOptions passes the name as typed.
bool IsFlag(const std::string& strName) {
  bool bTakesValue = true;
  if (IsReformatOption(strName, &bTakesValue)) {
    return !bTakesValue;
  }
  return strName == "--raw16" || strName == "-h" || strName == "--help" || strName == "--version" ||
         strName == "--recursive" || strName == "--list" || strName == "--quiet";
}

// Checks one value and stores it. ParseOptions calls it only for names TakesValue accepted and
// IsReformatOption did not claim; a name matching no branch would fall through to the final return
// as if applied.
bool ApplyValue(const std::string& strName, const std::string& strValue, tagOptions* pOptions,
                std::string* pError) {
  if (strName == "--mode") {
    if (strValue == "linear") {
      pOptions->nMode = MODE_LINEAR;
    } else if (strValue == "bezier") {
      pOptions->nMode = MODE_BEZIER;
    } else if (strValue == "trilinear") {
      pOptions->nMode = MODE_TRILINEAR;
    } else if (strValue == "reformat") {
      pOptions->nMode = MODE_REFORMAT;
    } else {
      *pError =
          FormatText("--mode takes linear, bezier, trilinear or reformat, not \"%s\"", strValue.c_str());
      return false;
    }
    // Tells a mode that was written out from the default one, even when both are the same;
    // ParseOptions hands this on to ResolveReformatOptions.
    pOptions->bModeGiven = true;
  } else if (strName == "--window") {
    // Parsed into a local array so that centre and width are stored together, after both checks:
    // "40,400" gives centre 40 and width 400, while "40,0.5" stores neither.
    double adWindow[2];
    if (!ParseDoubles(strValue, adWindow, 2)) {
      *pError = FormatText("--window takes two numbers CENTER,WIDTH, not \"%s\"", strValue.c_str());
      return false;
    }
    if (!(adWindow[1] >= 1.0)) {
      *pError = FormatText("--window width must be at least 1, not %s", FormatNumber(adWindow[1]).c_str());
      return false;
    }
    pOptions->bHasWindow = true;
    pOptions->dWindowCenter = adWindow[0];
    pOptions->dWindowWidth = adWindow[1];
  } else if (strName == "--pitch") {
    double dPitch;
    // ParseDoubles has already refused infinities and NaN, so only the sign and zero are left to
    // test. The || keeps dPitch from being read when parsing failed.
    if (!ParseDoubles(strValue, &dPitch, 1) || !(dPitch > 0.0)) {
      *pError = FormatText("--pitch takes a positive number of millimetres, not \"%s\"", strValue.c_str());
      return false;
    }
    pOptions->bHasPitch = true;
    pOptions->dPitch = dPitch;
  } else if (strName == "--rows") {
    if (strValue == "head-up") {
      pOptions->nRows = ROWS_HEAD_UP;
    } else if (strValue == "first") {
      pOptions->nRows = ROWS_FIRST;
    } else if (strValue == "last") {
      pOptions->nRows = ROWS_LAST;
    } else {
      *pError = FormatText("--rows takes first, last or head-up, not \"%s\"", strValue.c_str());
      return false;
    }
  } else if (strName == "--series") {
    // An empty strSeries stands for "not given" in ParseOptions, so an empty value must not get
    // through as a selector.
    if (strValue.empty()) {
      *pError = "--series needs a number (as --list shows it) or a SeriesInstanceUID";
      return false;
    }
    pOptions->strSeries = strValue;
  } else if (strName == "--volume") {
    // The number goes straight into the options before its sign is tested; that is harmless to the
    // caller, as ParseOptions drops its copy when this returns false.
    if (!ParseList(strValue, &pOptions->nVolume, 1) || pOptions->nVolume < 0) {
      *pError = FormatText("--volume takes a volume number from 0, not \"%s\"", strValue.c_str());
      return false;
    }
    pOptions->bHasVolume = true;
  } else if (strName == "--max-memory") {
    if (!ParseSize(strValue, &pOptions->dMaxMemory)) {
      *pError =
          FormatText("--max-memory takes a positive size such as 512M or 4G, not \"%s\"", strValue.c_str());
      return false;
    }
    pOptions->bHasMaxMemory = true;
  } else if (strName == "-o" || strName == "--output" || strName == "--overview") {
    // Catches "--output=" and an empty argument after -o alike. The name is the one typed, so the
    // message shows the user's own spelling.
    if (strValue.empty()) {
      *pError = FormatText("%s needs a file name", strName.c_str());
      return false;
    }
    (strName == "--overview" ? pOptions->strOverview : pOptions->strOutput) = strValue;
  }
  return true;
}

}  // namespace

// Reads the arguments from left to right and stops at the first error, with *pOptions untouched.
// Options and the input may come in any order, and with no input at all strFolder stays as
// tagOptions sets it.
bool ParseOptions(const std::vector<std::string>& vecArgs, tagOptions* pOptions, std::string* pError) {
  tagOptions options;
  // Holds each option under one spelling (strKey), both to catch repeats and, after the loop, to
  // tell whether an output was named.
  std::set<std::string> setSeen;
  bool bFolderSeen = false;
  bool bOptionsEnded = false;
  for (std::size_t i = 0; i < vecArgs.size(); ++i) {
    const std::string& strArg = vecArgs[i];
    // What counts as the input: any argument not starting with a dash, a lone "-", and everything
    // after "--", so a folder called "-x" can still be given. An empty argument is sent here too,
    // to get a message of its own instead of one about an unknown option.
    if (bOptionsEnded || strArg.empty() || strArg[0] != '-' || strArg == "-") {
      if (bFolderSeen) {
        *pError = FormatText("one input only (a folder or a file): \"%s\" follows \"%s\"", strArg.c_str(),
                             options.strFolder.c_str());
        return false;
      }
      if (strArg.empty()) {
        *pError = "the input name is empty";
        return false;
      }
      options.strFolder = strArg;
      bFolderSeen = true;
      continue;
    }
    if (strArg == "--") {
      // Only the first "--" ends the options; a second one is taken as an input name by the test
      // above.
      bOptionsEnded = true;
      continue;
    }
    std::string strName = strArg;
    std::string strValue;
    bool bHasInlineValue = false;
    // Only the first equals sign splits, so "--overview=a=b.png" names the file "a=b.png". Short
    // options are not split: "-o=x" is looked up whole.
    const std::size_t nEquals = strArg.find('=');
    if (strArg.compare(0, 2, "--") == 0 && nEquals != std::string::npos) {
      strName = strArg.substr(0, nEquals);
      strValue = strArg.substr(nEquals + 1);
      // Needed besides strValue, because "--output=" has an inline value that happens to be empty
      // and must not swallow the next argument.
      bHasInlineValue = true;
    }
    // -o and --output name one thing, as do -h and --help.
    const std::string strKey = strName == "-o" ? "--output" : strName == "-h" ? "--help" : strName;
    if (TakesValue(strName)) {
      if (!bHasInlineValue) {
        if (i + 1 >= vecArgs.size()) {
          *pError = FormatText("%s needs a value", strName.c_str());
          return false;
        }
        // The next argument is taken whatever it starts with, so "-o -" and "--window -50,400"
        // work. Advancing i keeps the loop from reading it again as an option or input.
        strValue = vecArgs[++i];
      }
    } else if (IsFlag(strName)) {
      if (bHasInlineValue) {
        *pError = FormatText("%s takes no value", strName.c_str());
        return false;
      }
    } else {
      *pError = FormatText("unknown option \"%s\" (see --help)", strArg.c_str());
      return false;
    }
    // insert reports false for a key already present, so "-o a.png --output b.png" fails here
    // under the name typed second.
    if (!setSeen.insert(strKey).second) {
      *pError = FormatText("%s is given twice", strName.c_str());
      return false;
    }
    // Help and version only set their flags and the walk goes on, so a bad argument after --help
    // is still an error.
    if (strKey == "--help") {
      options.bHelp = true;
    } else if (strKey == "--version") {
      options.bVersion = true;
    } else if (strKey == "--raw16") {
      options.bRaw16 = true;
    } else if (strKey == "--recursive") {
      options.bRecursive = true;
    } else if (strKey == "--list") {
      options.bList = true;
    } else if (strKey == "--quiet") {
      options.bQuiet = true;
    } else if (bool bValued = false; IsReformatOption(strName, &bValued)) {
      // strName here may be a flag, in which case strValue is empty; IsReformatOption is called
      // again only to recognise the name, and bValued goes unused.
      if (!ApplyReformatOption(strName, strValue, &options.reformat, pError)) {
        return false;
      }
    } else if (!ApplyValue(strName, strValue, &options, pError)) {
      return false;
    }
  }
  // These checks need the whole command line, since --list may stand before or after the folder.
  // With --help or --version they are skipped, so "--list --help" succeeds without a folder.
  if (!options.bHelp && !options.bVersion) {
    // strSeries can serve as its own "given" flag because ApplyValue refuses an empty one.
    if ((options.bRecursive || options.bList || !options.strSeries.empty()) && options.strFolder.empty()) {
      *pError = "--recursive, --list and --series need a FOLDER (the phantom is one series)";
      return false;
    }
    if (options.bHasVolume && options.strFolder.empty()) {
      *pError = "--volume needs an input holding several volumes (the phantom is one)";
      return false;
    }
    // Gets the options to write to, so the comparison of output names comes after it and sees the
    // names it leaves. The third argument is true for -o as well, as both spellings share the key
    // "--output".
    if (!ResolveReformatOptions(&options, options.bModeGiven, setSeen.count("--output") > 0, pError)) {
      return false;
    }
    // The names are compared as text, so "-" for both is refused just as one file name given twice
    // is.
    if (options.strOverview == options.strOutput) {
      *pError = FormatText("the section and the overview would both be written to \"%s\"",
                           options.strOutput.c_str());
      return false;
    }
  }
  *pOptions = std::move(options);
  return true;
}

// Gives the same words that ApplyValue accepts for --mode, so a message quoting one can be typed
// back; a new mode needs an entry in both places.
const char* ModeName(ESectionMode nMode) {
  switch (nMode) {
    case MODE_LINEAR:
      return "linear";
    case MODE_BEZIER:
      return "bezier";
    case MODE_TRILINEAR:
      return "trilinear";
    case MODE_REFORMAT:
      return "reformat";
  }
  // Reached only by a value outside the four modes. With no default label in the switch, compilers
  // can warn when an enumerator has no case.
  return "?";
}

// Returns a string literal, which lives as long as the program and is not to be freed. Option
// names, defaults and accepted words are repeated here by hand, so a change in TakesValue, IsFlag
// or ApplyValue has to be carried over.
const char* UsageText() {
  return "Usage: mpr-reslice [FOLDER|FILE] [OPTIONS]\n"
         "\n"
         "Reslices a DICOM series in FOLDER (or, without FOLDER, a built-in head phantom)\n"
         "along a line or curve drawn on its slices, and writes the section image as a\n"
         "PNG, a DICOM image or a NIfTI file. FILE is an enhanced multi-frame DICOM\n"
         "image, or a NIfTI-1/2 file (.nii, .nii.gz).\n"
         "Files that are no images are skipped and counted; files GDCM cannot read are\n"
         "skipped with a warning. Of several series the largest is taken, and slices off\n"
         "its stack (a scout, a localizer) are left out with a warning.\n"
         "The slices are sorted along their normal (ImagePositionPatient against\n"
         "ImageOrientationPatient); they must be parallel and of one size, and for the\n"
         "modes below evenly spaced.\n"
         "\n"
         "Options:\n"
         "  --recursive         read the folders below FOLDER too\n"
         "  --list              list the series found (number, UID, modality, description,\n"
         "                      images, size, spacing) and write nothing\n"
         "  --series N|UID      the series to reslice: its number in --list, or its\n"
         "                      SeriesInstanceUID; default: the one with the most images\n"
         "  --volume K          the volume (from 0) of a 4-D NIfTI or multi-frame file\n"
         "  --line X0,Y0,X1,Y1  the line on a slice, in pixels (x column, y row) of the\n"
         "                      middle slice, both ends on the slice; default: the diagonal\n"
         "                      from the top-left pixel to the bottom-right one. Whole\n"
         "                      numbers suit every mode; fractions ask for reformat\n"
         "  --curve \"X,Y X,Y ...\"  reformat: a path through two or more points (a\n"
         "                      panoramic), each on the slice\n"
         "  --units px|mm       what --line and --curve count in: pixels (default), or mm\n"
         "                      from the centre of the middle slice's first pixel\n"
         "  --smooth            reformat: a smooth curve (Catmull-Rom) through the points\n"
         "  --mode MODE         linear (default) or bezier: the slices are windowed to 8 bits\n"
         "                      and filled between with a ramp or a Bezier curve;\n"
         "                      trilinear: the 16-bit stored values are interpolated\n"
         "                      trilinearly and the result is windowed; reformat: the\n"
         "                      reformat API samples the stored values at the slices' real\n"
         "                      positions (the default for a curve, a slab, cross-sections,\n"
         "                      a sub-pixel or mm path, a DICOM or NIfTI output, and\n"
         "                      unevenly spaced slices)\n"
         "  --sampling nearest|linear  reformat: nearest pixel, or linear in and across\n"
         "                      the slices (default)\n"
         "  --slab MM           reformat: a slab MM thick across the surface, its samples\n"
         "                      combined by --slab-mode max (default), min or mean\n"
         "  --slab-mode MODE    max, min or mean\n"
         "  --cross-sections STEP,WIDTH  reformat: cuts WIDTH mm long across the path,\n"
         "                      one every STEP mm along it, one image each, written into\n"
         "                      the folder -o names (default: cross-sections), or one\n"
         "                      NIfTI volume for a .nii or .nii.gz name\n"
         "  --window C,W        display window centre and width in rescaled units\n"
         "                      (RescaleSlope and RescaleIntercept applied, e.g. HU);\n"
         "                      default: the series' own window, else its value range\n"
         "  --rows ORDER        the end of the stack at the top row: head-up (default: the\n"
         "                      superior end where the slices' normal has a head-foot\n"
         "                      component, else the first slice), first (the slice lowest\n"
         "                      along the normal) or last\n"
         "  --pitch MM          trilinear and reformat: distance between output rows across\n"
         "                      the stack; default: the pixel spacing along the line\n"
         "                      (trilinear), the smaller pixel spacing (reformat)\n"
         "  --raw16             trilinear and reformat, PNG: write the stored 16-bit values,\n"
         "                      unwindowed, as a 16-bit greyscale PNG; signed values are\n"
         "                      shifted by 32768, as the PNG's Comment text says\n"
         "  -o, --output FILE   the result (default: section.png), its format by its ending:\n"
         "                      .png (8-bit windowed), .dcm (a derived DICOM image; of\n"
         "                      cross-sections a folder holding one series), .nii or\n"
         "                      .nii.gz (NIfTI with the affine); any other ending is refused.\n"
         "                      - writes to standard output (the run's line then goes to\n"
         "                      standard error)\n"
         "  --format FORMAT     png, dcm, nii or nii.gz, for a name without an ending (a\n"
         "                      device, standard output, a folder of cross-sections)\n"
         "  --overview FILE     also write the middle slice with the line drawn on it and\n"
         "                      its start marked\n"
         "  --max-memory SIZE   refuse a series whose decoded slices would take more than\n"
         "                      SIZE (bytes, or with K, M, G, T), judged from the headers\n"
         "                      before anything is decoded; default: half the physical memory\n"
         "  --quiet             errors only: no warnings, progress or run line\n"
         "  -h, --help          this text\n"
         "  --version           the versions of the tool, the library, GDCM and libnifti\n"
         "\n"
         "Each column of the section is one step along the line, from its start; each row\n"
         "one step across the stack, from the end --rows names at the top. Rows lie as far apart as columns, "
         "so the picture has true\n"
         "proportions: linear and bezier have a fixed row pitch and a whole number of\n"
         "rows per slice, so the spacing handed to the library is the whole number of\n"
         "row pitches nearest to the slice spacing over the pixel spacing along the line\n"
         "(a warning tells when a row then differs from a pixel by more than 5%); for\n"
         "trilinear, --pitch defaults to that pixel spacing.\n"
         "\n"
         "An output replaces a regular file only once it is complete, follows a symbolic\n"
         "link to its target, and is written in place to a character device or FIFO. An\n"
         "output that is one of the input files, or the same file as the other output,\n"
         "is refused.\n"
         "\n"
         "Exit status: 0 written; 2 bad input (options, folder, files, line) or an output\n"
         "that cannot be written, with one line on standard error and no file left\n"
         "behind; 1 an internal failure.\n";
}

}  // namespace mprtool
