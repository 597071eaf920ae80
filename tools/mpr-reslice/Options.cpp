#include "Options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <utility>

#include <mpr/series/Text.h>

namespace mprtool {
namespace {

using mpr::series::FormatText;

// One finite number at *pp, as from_chars reads it; a person may write a
// leading '+', which from_chars does not take.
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
// spaces: "x,y x,y"), nothing else: no other spaces, no empty fields.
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

// Exactly nCount numbers separated by commas.
bool ParseCount(const std::string& strText, std::size_t nCount, std::vector<double>* pValues) {
  return ParseNumbers(strText, false, pValues) && pValues->size() == nCount;
}

// A taker of as many numbers as vecTargets points to, separated by commas,
// that fAccept accepts; *pGiven (where given) tells that they were taken.
std::function<bool(const std::string&)> TakeNumbers(const std::vector<double*>& vecTargets,
                                                    bool (*fAccept)(const std::vector<double>&),
                                                    bool* pGiven) {
  return [vecTargets, fAccept, pGiven](const std::string& strValue) {
    std::vector<double> vecValues;
    if (!ParseCount(strValue, vecTargets.size(), &vecValues) || !fAccept(vecValues)) return false;
    for (std::size_t i = 0; i < vecTargets.size(); ++i) *vecTargets[i] = vecValues[i];
    if (pGiven != nullptr) *pGiven = true;
    return true;
  };
}

// Bytes, or a number followed by K, M, G or T (either case), powers of 1024.
bool ParseSize(std::string strText, double* pBytes) {
  static const std::string kUnits = "kmgt";
  double dScale = 1.0;
  const std::size_t nUnit =
      strText.empty()
          ? std::string::npos
          : kUnits.find(static_cast<char>(std::tolower(static_cast<unsigned char>(strText.back()))));
  if (nUnit != std::string::npos) {
    dScale = std::ldexp(1.0, 10 * static_cast<int>(nUnit + 1));
    strText.pop_back();
  }
  std::vector<double> vecValue;
  if (!ParseCount(strText, 1, &vecValue) || !(vecValue[0] > 0.0) || !std::isfinite(vecValue[0] * dScale)) {
    return false;
  }
  *pBytes = vecValue[0] * dScale;
  return true;
}

// An option whose value fTake checks and stores; a value it refuses is
// named after strRefusal.
CLI::Option* AddValue(CLI::App* pApp, const std::string& strNames, const std::string& strType,
                      const char* pszHelp, const std::string& strRefusal,
                      const std::function<bool(const std::string&)>& fTake) {
  return pApp
      ->add_option_function<std::string>(
          strNames,
          [strRefusal, fTake](const std::string& strValue) {
            if (!fTake(strValue)) {
              throw CLI::ValidationError(strRefusal + (strValue.empty() ? "" : ", not \"" + strValue + "\""));
            }
          },
          pszHelp)
      ->type_name(strType);
}

// An option taking one of the names in vecChoices; a name whose value an
// earlier one has is an alias, left out of the help and the message.
template <class T>
CLI::Option* AddChoice(CLI::App* pApp, const std::string& strName, const char* pszHelp, T* pValue,
                       const std::vector<std::pair<std::string, T>>& vecChoices) {
  std::vector<std::string> vecNames;
  for (auto it = vecChoices.begin(); it != vecChoices.end(); ++it) {
    const auto Same = [it](const std::pair<std::string, T>& choice) { return choice.second == it->second; };
    if (std::find_if(vecChoices.begin(), it, Same) == it) vecNames.push_back(it->first);
  }
  std::string strList = vecNames.front();
  for (std::size_t i = 1; i < vecNames.size(); ++i) {
    strList += (i + 1 == vecNames.size() ? " or " : ", ") + vecNames[i];
  }
  return AddValue(pApp, strName, CLI::detail::join(vecNames, "|"), pszHelp, strName + " takes " + strList,
                  [pValue, vecChoices](const std::string& strValue) {
                    for (const auto& choice : vecChoices) {
                      if (choice.first == strValue) {
                        *pValue = choice.second;
                        return true;
                      }
                    }
                    return false;
                  });
}

const char* const kDescription =
    "Reslices a DICOM series in FOLDER (or, without FOLDER, a built-in head phantom)\n"
    "along a line or curve drawn on its slices, and writes the section image as a\n"
    "PNG, a DICOM image or a NIfTI file. FILE is an enhanced multi-frame DICOM\n"
    "image, or a NIfTI-1/2 file (.nii, .nii.gz).\n"
    "Files that are no images are skipped and counted; files GDCM cannot read are\n"
    "skipped with a warning. Of several series the largest is taken, and slices off\n"
    "its stack (a scout, a localizer) are left out with a warning.\n"
    "The slices are sorted along their normal (ImagePositionPatient against\n"
    "ImageOrientationPatient); they must be parallel and of one size, and for the\n"
    "modes linear, bezier and trilinear evenly spaced.\n";

const char* const kFooter =
    "Each column of the section is one step along the line, from its start; each row\n"
    "one step across the stack, from the end --rows names at the top. Rows lie as\n"
    "far apart as columns, so the picture has true proportions: linear and bezier\n"
    "have a fixed row pitch and a whole number of rows per slice, so the spacing\n"
    "handed to the library is the whole number of row pitches nearest to the slice\n"
    "spacing over the pixel spacing along the line (a warning tells when a row then\n"
    "differs from a pixel by more than 5%); for trilinear, --pitch defaults to that\n"
    "pixel spacing.\n"
    "\n"
    "An output replaces a regular file only once it is complete, follows a symbolic\n"
    "link to its target, and is written in place to a character device or FIFO. An\n"
    "output that is one of the input files, or the same file as the other output,\n"
    "is refused.\n"
    "\n"
    "Exit status: 0 written; 2 bad input (options, folder, files, line) or an output\n"
    "that cannot be written, with one line on standard error and no file left\n"
    "behind; 1 an internal failure.";

// The options and what they fill in *pOptions; the help text is built from
// the same table.
void DefineOptions(CLI::App* pApp, tagOptions* pOptions) {
  tagOptions& o = *pOptions;
  tagReformatOptions& r = o.reformat;
  pApp->set_help_flag();
  pApp->allow_extras();  // unknown options and a second input are refused by name below
  pApp->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)->disable_flag_override();
  pApp->get_formatter()->column_width(30);
  pApp->add_option("FOLDER|FILE", o.strFolder,
                   "a folder of DICOM files, or one file: an enhanced\n"
                   "multi-frame DICOM image, a DICOMDIR, or a NIfTI-1/2\n"
                   "file (.nii, .nii.gz); or a DICOMweb URL of a study\n"
                   "or series (http://HOST:PORT/ROOT/studies/UID[/series/\n"
                   "UID]; --list on the root lists them); default: the\n"
                   "built-in phantom")
      ->type_name("");

  pApp->option_defaults()->group("Input");
  pApp->add_flag("--recursive", o.bRecursive, "read the folders below FOLDER too");
  pApp->add_flag("--list", o.bList,
                 "list the series found (number, UID, modality,\n"
                 "description, images, size, spacing), write nothing");
  pApp->add_flag("--allow-gaps", o.bAllowGaps,
                 "read a series that has a slice missing where a file\n"
                 "could not be read");
  AddValue(pApp, "--series", "N|UID",
           "the series to reslice: its number in --list, or its\n"
           "SeriesInstanceUID; default: the one with the most\n"
           "images that forms a stack",
           "--series needs a number (as --list shows it) or a SeriesInstanceUID",
           [&o](const std::string& strValue) {
             o.strSeries = strValue;
             return !strValue.empty();
           });
  AddValue(pApp, "--volume", "K", "the volume (from 0) of a 4-D NIfTI or multi-frame file",
           "--volume takes a volume number from 0", [&o](const std::string& strValue) {
             const char* p = strValue.data() + (strValue.compare(0, 1, "+") == 0 ? 1 : 0);
             const char* pEnd = strValue.data() + strValue.size();
             const std::from_chars_result result = std::from_chars(p, pEnd, o.nVolume);
             o.bHasVolume = true;
             return result.ec == std::errc() && result.ptr == pEnd && p != pEnd && o.nVolume >= 0;
           });
  AddValue(pApp, "--max-memory", "SIZE",
           "refuse a series whose decoded slices would take\n"
           "more than SIZE (bytes, or with K, M, G, T), judged\n"
           "from the headers before anything is decoded;\n"
           "default: half the physical memory",
           "--max-memory takes a positive size such as 512M or 4G", [&o](const std::string& strValue) {
             return o.bHasMaxMemory = ParseSize(strValue, &o.dMaxMemory);
           });

  pApp->option_defaults()->group("Section");
  const auto TakePath = [&r](bool bCurve) {
    return [&r, bCurve](const std::string& strValue) {
      r.bHasPath = true;
      r.bCurve = bCurve;
      return ParseNumbers(strValue, bCurve, &r.vecPath) &&
             (bCurve ? r.vecPath.size() >= 4 && r.vecPath.size() % 2 == 0 : r.vecPath.size() == 4);
    };
  };
  AddValue(pApp, "--line", "X0,Y0,X1,Y1",
           "the line on a slice, in pixels (x column, y row) of\n"
           "the middle slice, both ends on the slice; default:\n"
           "the diagonal from the top-left pixel to the\n"
           "bottom-right one. Whole numbers suit every mode;\n"
           "fractions ask for reformat",
           "--line takes four numbers X0,Y0,X1,Y1", TakePath(false));
  AddChoice(pApp, "--units",
            "what --line and --curve count in: pixels (default),\n"
            "or mm from the centre of the middle slice's first\n"
            "pixel",
            &r.nUnits, {{"px", UNITS_PIXELS}, {"mm", UNITS_MM}, {"pixels", UNITS_PIXELS}});
  AddChoice(pApp, "--mode",
            "linear (default) or bezier: the slices are windowed\n"
            "to 8 bits and filled between with a ramp or a\n"
            "Bezier curve; trilinear: the 16-bit stored values\n"
            "are interpolated trilinearly and the result is\n"
            "windowed; reformat: the reformat API samples the\n"
            "stored values at the slices' real positions (the\n"
            "default for a curve, a slab, cross-sections, a\n"
            "sub-pixel or mm path, a DICOM or NIfTI output, and\n"
            "unevenly spaced slices)",
            &o.nMode,
            {{"linear", MODE_LINEAR},
             {"bezier", MODE_BEZIER},
             {"trilinear", MODE_TRILINEAR},
             {"reformat", MODE_REFORMAT}});
  AddValue(pApp, "--window", "C,W",
           "display window centre and width in rescaled units\n"
           "(RescaleSlope and RescaleIntercept applied, e.g.\n"
           "HU); default: the series' own window, else its\n"
           "value range",
           "--window takes two numbers CENTER,WIDTH (the width at least 1)",
           TakeNumbers(
               {&o.dWindowCenter, &o.dWindowWidth}, [](const std::vector<double>& v) { return v[1] >= 1.0; },
               &o.bHasWindow));
  AddChoice(pApp, "--rows",
            "the end of the stack at the top row: head-up\n"
            "(default: the superior end where the slices' normal\n"
            "has a head-foot component, else the first slice),\n"
            "first (the slice lowest along the normal) or last",
            &o.nRows, {{"head-up", ROWS_HEAD_UP}, {"first", ROWS_FIRST}, {"last", ROWS_LAST}});
  AddValue(pApp, "--pitch", "MM",
           "trilinear and reformat: distance between output\n"
           "rows across the stack; default: the pixel spacing\n"
           "along the line (trilinear), the smaller pixel\n"
           "spacing (reformat)",
           "--pitch takes a positive number of millimetres",
           TakeNumbers(
               {&o.dPitch}, [](const std::vector<double>& v) { return v[0] > 0.0; }, &o.bHasPitch));

  pApp->option_defaults()->group("Reformat");
  AddValue(pApp, "--curve", "\"X,Y X,Y ...\"",
           "a path through two or more points (a panoramic),\n"
           "each on the slice",
           "--curve takes two or more points \"X,Y X,Y ...\"", TakePath(true));
  pApp->add_flag("--smooth", r.bSmooth, "a smooth curve (Catmull-Rom) through the points");
  AddChoice(pApp, "--sampling",
            "nearest pixel, or linear in and across the slices\n"
            "(default)",
            &r.nSampling, {{"nearest", SAMPLING_NEAREST}, {"linear", SAMPLING_LINEAR}});
  AddValue(pApp, "--slab", "MM", "a slab MM thick across the surface, its samples\ncombined by --slab-mode",
           "--slab takes a thickness in millimetres (0 or more)",
           TakeNumbers(
               {&r.dSlab}, [](const std::vector<double>& v) { return v[0] >= 0.0; }, nullptr));
  AddChoice(pApp, "--slab-mode", "how the slab's samples combine; default: max", &r.nSlabMode,
            {{"max", SLAB_MAX}, {"min", SLAB_MIN}, {"mean", SLAB_MEAN}});
  AddValue(pApp, "--cross-sections", "STEP,WIDTH",
           "cuts WIDTH mm long across the path, one every STEP\n"
           "mm along it, one image each, written into the\n"
           "folder -o names (default: cross-sections), or one\n"
           "NIfTI volume for a .nii or .nii.gz name",
           "--cross-sections takes two positive millimetres STEP,WIDTH",
           TakeNumbers(
               {&r.dCutStep, &r.dCutWidth},
               [](const std::vector<double>& v) { return v[0] > 0.0 && v[1] > 0.0; }, &r.bCrossSections));

  pApp->option_defaults()->group("Output");
  const auto TakeName = [](std::string* pName) {
    return [pName](const std::string& strValue) {
      *pName = strValue;
      return !strValue.empty();
    };
  };
  AddValue(pApp, "-o,--output", "FILE",
           "the result (default: section.png), its format by\n"
           "its ending: .png (8-bit windowed), .dcm (a derived\n"
           "DICOM image; of cross-sections a folder holding one\n"
           "series), .nii or .nii.gz (NIfTI with the affine);\n"
           "any other ending is refused. - writes to standard\n"
           "output (the run's line then goes to standard error)",
           "--output needs a file name", TakeName(&o.strOutput));
  AddChoice(pApp, "--format",
            "the format for a name without an ending (a device,\n"
            "standard output, a folder of cross-sections)",
            &r.nFormat,
            {{"png", FORMAT_PNG}, {"dcm", FORMAT_DICOM}, {"nii", FORMAT_NIFTI}, {"nii.gz", FORMAT_NIFTI_GZ}});
  AddValue(pApp, "--output-series-number", "N",
           "DICOM: the derived series' SeriesNumber (default:\n"
           "the source's + 1000)",
           "--output-series-number takes a whole number from 1 to 2147483647",
           [&o](const std::string& strValue) {
             const char* p = strValue.data() + (strValue.compare(0, 1, "+") == 0 ? 1 : 0);
             const char* pEnd = strValue.data() + strValue.size();
             const std::from_chars_result result = std::from_chars(p, pEnd, o.nOutputSeriesNumber);
             o.bHasOutputSeriesNumber = true;
             return result.ec == std::errc() && result.ptr == pEnd && p != pEnd && o.nOutputSeriesNumber >= 1;
           });
  AddValue(pApp, "--overview", "FILE",
           "also write the middle slice with the line drawn on\n"
           "it and its start marked",
           "--overview needs a file name", TakeName(&o.strOverview));
  pApp->add_flag("--raw16", o.bRaw16,
                 "trilinear and reformat, PNG: write the stored\n"
                 "16-bit values, unwindowed, as a 16-bit greyscale\n"
                 "PNG; signed values are shifted by 32768, as the\n"
                 "PNG's Comment text says");

  pApp->option_defaults()->group("Other");
  pApp->add_flag("--quiet", o.bQuiet, "errors only: no warnings, progress or run line");
  pApp->add_flag("-h,--help", o.bHelp, "this text");
  pApp->add_flag("--version", o.bVersion, "the versions of the tool, the library, GDCM and\nlibnifti");
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& vecArgs, tagOptions* pOptions, std::string* pError) {
  tagOptions options;
  CLI::App app(kDescription, "mpr-reslice");
  DefineOptions(&app, &options);
  try {
    std::vector<std::string> vecReversed(vecArgs.rbegin(), vecArgs.rend());  // CLI11 takes them from the back
    app.parse(vecReversed);
  } catch (const CLI::ParseError& error) {
    *pError = error.what();
    return false;
  }
  // What CLI11 left over: unknown options, and inputs after the first (all
  // of them after "--").
  bool bOptionsEnded = false;
  for (const std::string& strArg : app.remaining()) {
    if (!bOptionsEnded && strArg == "--") {
      bOptionsEnded = true;
    } else if (!bOptionsEnded && strArg.size() > 1 && strArg[0] == '-') {
      *pError = FormatText("unknown option \"%s\" (see --help)", strArg.c_str());
      return false;
    } else {
      *pError = FormatText("one input only (a folder or a file): \"%s\" follows \"%s\"", strArg.c_str(),
                           options.strFolder.c_str());
      return false;
    }
  }
  for (const CLI::Option* pOption : app.get_options()) {
    if (pOption->count() > 1) {
      *pError = pOption->get_name() + " is given twice";
      return false;
    }
  }
  if (app.count("--line") > 0 && app.count("--curve") > 0) {
    *pError = "--line and --curve name one path; give one of them";
    return false;
  }
  if (app.count("FOLDER|FILE") > 0 && options.strFolder.empty()) {
    *pError = "the input name is empty";
    return false;
  }
  options.bModeGiven = app.count("--mode") > 0;
  options.reformat.bHasSampling = app.count("--sampling") > 0;
  options.reformat.bHasSlabMode = app.count("--slab-mode") > 0;
  if (!options.bHelp && !options.bVersion) {
    if ((options.bRecursive || options.bList || !options.strSeries.empty()) && options.strFolder.empty()) {
      *pError = "--recursive, --list and --series need a FOLDER (the phantom is one series)";
      return false;
    }
    if (options.bHasVolume && options.strFolder.empty()) {
      *pError = "--volume needs an input holding several volumes (the phantom is one)";
      return false;
    }
    if (!ResolveReformatOptions(&options, options.bModeGiven, app.count("--output") > 0, pError)) {
      return false;
    }
    if (options.strOverview == options.strOutput) {
      *pError = FormatText("the section and the overview would both be written to \"%s\"",
                           options.strOutput.c_str());
      return false;
    }
  }
  *pOptions = std::move(options);
  return true;
}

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
  return "?";
}

const char* UsageText() {
  static const std::string strText = [] {
    tagOptions options;
    CLI::App app(kDescription, "mpr-reslice");
    DefineOptions(&app, &options);
    app.footer(kFooter);
    return app.help();
  }();
  return strText.c_str();
}

}  // namespace mprtool
