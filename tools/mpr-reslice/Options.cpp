/*
 * Turns the command line into an Options and builds the help text from the same option table.
 * DefineOptions binds each option to a field of the Options it is given, mostly through small
 * parsers that check a value before it is stored; a refused value is thrown as a CLI11 error,
 * which ParseOptions turns into its message. ParseOptions then applies the rules that span several
 * options, such as conflicts, repeats and missing inputs, and hands the result over only when all
 * of them hold. UsageText runs the table over a throwaway Options just to print it.
 */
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
bool ParseNumber(const char** pp, const char* end, double* value) {
  // Works on a copy of the position, so that *pp moves only when a number was read.
  const char* p = *pp;
  if (p != end && *p == '+') {
    ++p;
    // from_chars takes a minus itself, so without this test "+-5" would be read as -5.
    if (p != end && *p == '-') return false;
  }
  const std::from_chars_result result = std::from_chars(p, end, *value);
  // from_chars also reads "inf" and "nan" as numbers, which isfinite turns away. It stops at the
  // first character that is no part of the number, so what follows is for the caller to judge.
  if (result.ec != std::errc() || result.ptr == p || !std::isfinite(*value)) return false;
  *pp = result.ptr;
  return true;
}

// Numbers separated by commas (and, where pairs, pairs separated by
// spaces: "x,y x,y"), nothing else: no other spaces, no empty fields.
bool ParseNumbers(const std::string& strText, bool pairs, std::vector<double>* values) {
  const char* p = strText.data();
  const char* end = p + strText.size();
  // Collected apart from *values, which stays as it was when the text turns out to be malformed.
  std::vector<double> vecValues;
  while (pairs && p != end && *p == ' ') ++p;
  for (;;) {
    // Each round must find a number here, so an empty text, a doubled comma or a comma at the end
    // fails: after "1," the position is the end and nothing can be read.
    double value;
    if (!ParseNumber(&p, end, &value)) return false;
    vecValues.push_back(value);
    if (pairs) {
      // True when the number just read completes a pair. For "1,2 3,4" the 1 is a first and must
      // be followed directly by a comma, the 2 is a second and must be followed by a space or the
      // end, and so on.
      const bool second = vecValues.size() % 2 == 0;
      const char* spaces = p;
      while (p != end && *p == ' ') ++p;
      if (p == end) break;
      // After a second number at least one space must have been skipped, so "1,2,3,4" is refused;
      // after a first one no space may stand before the comma. A text ending on a first number, as
      // "1,2 3", still passes here, and the caller has to check for an even count.
      if (second ? p == spaces : (p != spaces || *p != ',')) return false;
      if (!second) ++p;
    } else {
      if (p == end) break;
      if (*p != ',') return false;
      ++p;
    }
  }
  *values = std::move(vecValues);
  return true;
}

// Exactly nCount numbers separated by commas.
bool ParseCount(const std::string& strText, std::size_t nCount, std::vector<double>* values) {
  return ParseNumbers(strText, false, values) && values->size() == nCount;
}

// A taker of as many numbers as targets points to, separated by commas,
// that accept accepts; *given (where given) tells that they were taken.
std::function<bool(const std::string&)> TakeNumbers(const std::vector<double*>& targets,
                                                    bool (*accept)(const std::vector<double>&), bool* given) {
  // The returned function outlives this call, so it keeps its own copy of the list of targets. The
  // pointers in it must stay valid until parsing is over.
  return [targets, accept, given](const std::string& strValue) {
    std::vector<double> vecValues;
    // The count is checked before accept runs, so accept may index as many values as there are
    // targets. Nothing is stored until both agree, so a refused value leaves the targets alone.
    if (!ParseCount(strValue, targets.size(), &vecValues) || !accept(vecValues)) return false;
    for (std::size_t i = 0; i < targets.size(); ++i) *targets[i] = vecValues[i];
    if (given != nullptr) *given = true;
    return true;
  };
}

// Bytes, or a number followed by K, M, G or T (either case), powers of 1024.
bool ParseSize(std::string strText, double* bytes) {
  static const std::string kUnits = "kmgt";
  double scale = 1.0;
  // The position of the last letter in kUnits gives the power: k is 0, m is 1, g is 2 and t is 3.
  // An empty text has no last character and must not reach back().
  const std::size_t unit =
      strText.empty()
          ? std::string::npos
          : kUnits.find(static_cast<char>(std::tolower(static_cast<unsigned char>(strText.back()))));
  if (unit != std::string::npos) {
    // For "512M" the unit is 1, the scale 2 to the power 20, and the result 512 * 1048576 =
    // 536870912 bytes. Fractions work as well: "1.5G" gives 1610612736.
    scale = std::ldexp(1.0, 10 * static_cast<int>(unit + 1));
    strText.pop_back();
  }
  std::vector<double> vecValue;
  // A unit without a number leaves an empty text, which ParseCount refuses. The product is tested
  // too, since a finite number can overflow once scaled, as "1e308T" does.
  if (!ParseCount(strText, 1, &vecValue) || !(vecValue[0] > 0.0) || !std::isfinite(vecValue[0] * scale)) {
    return false;
  }
  *bytes = vecValue[0] * scale;
  return true;
}

// An option whose value take checks and stores; a value it refuses is
// named after refusal.
CLI::Option* AddValue(CLI::App* pApp, const std::string& names, const std::string& type, const char* pszHelp,
                      const std::string& refusal, const std::function<bool(const std::string&)>& take) {
  // refusal and take are captured by value, because CLI11 calls the function during parsing, long
  // after this one has returned.
  return pApp
      ->add_option_function<std::string>(
          names,
          [refusal, take](const std::string& strValue) {
            if (!take(strValue)) {
              // ValidationError is a CLI::ParseError, so ParseOptions catches it and reports this
              // text as it stands. An empty value is not quoted, as there is nothing to show.
              throw CLI::ValidationError(refusal + (strValue.empty() ? "" : ", not \"" + strValue + "\""));
            }
          },
          pszHelp)
      ->type_name(type);
}

// An option taking one of the names in choices; a name whose value an
// earlier one has is an alias, left out of the help and the message.
template <class T>
CLI::Option* AddChoice(CLI::App* pApp, const std::string& nameText, const char* pszHelp, T* value,
                       const std::vector<std::pair<std::string, T>>& choices) {
  std::vector<std::string> names;
  for (auto it = choices.begin(); it != choices.end(); ++it) {
    const auto Same = [it](const std::pair<std::string, T>& choice) { return choice.second == it->second; };
    // Searches only the entries before this one; reaching it means that no earlier name has the
    // same value. For --units, "px" and "mm" are kept and "pixels" is dropped as a second name for
    // the value of "px".
    if (std::find_if(choices.begin(), it, Same) == it) names.push_back(it->first);
  }
  // Needs at least one entry in choices, as front() of an empty vector is undefined.
  std::string list = names.front();
  for (std::size_t i = 1; i < names.size(); ++i) {
    // Puts "or" before the last name and commas before the others, as in "linear, bezier,
    // trilinear or reformat".
    list += (i + 1 == names.size() ? " or " : ", ") + names[i];
  }
  return AddValue(pApp, nameText, CLI::detail::join(names, "|"), pszHelp, nameText + " takes " + list,
                  [value, choices](const std::string& strValue) {
                    // Goes through the full table, aliases included, so a name missing from the
                    // help is still accepted. The comparison is exact, upper and lower case
                    // included.
                    for (const auto& choice : choices) {
                      if (choice.first == strValue) {
                        *value = choice.second;
                        return true;
                      }
                    }
                    return false;
                  });
}

// Used for both CLI::App objects in this file, though only UsageText prints it.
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

// Added by UsageText alone, after the options. The exit statuses and the rules for outputs stated
// here are promises to scripts, so a change of behaviour has to be repeated in this text.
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
void DefineOptions(CLI::App* pApp, Options* pOptions) {
  // The flags and lambdas below refer to the caller's Options itself, so that object must outlive
  // the parsing of pApp and must not be moved before it is done.
  Options& o = *pOptions;
  ReformatOptions& r = o.reformat;
  // Called without names, this removes CLI11's built-in help flag, which would end parsing with an
  // exception of its own. -h and --help are then defined below as a plain flag that sets o.help.
  pApp->set_help_flag();
  pApp->allow_extras();  // unknown options and a second input are refused by name below
  // Lets a repeated option through with its last value, so that ParseOptions can refuse it by name
  // in its own words. disable_flag_override keeps flags from taking a value, as in --list=false.
  // CLI11 copies these defaults into an option as it is added, so they have to be set before the
  // first one.
  pApp->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)->disable_flag_override();
  pApp->get_formatter()->column_width(30);
  pApp->add_option("FOLDER|FILE", o.folder,
                   "a folder of DICOM files, or one file: an enhanced\n"
                   "multi-frame DICOM image, a DICOMDIR, or a NIfTI-1/2\n"
                   "file (.nii, .nii.gz); or a DICOMweb URL of a study\n"
                   "or series (http://HOST:PORT/ROOT/studies/UID[/series/\n"
                   "UID]; --list on the root lists them); default: the\n"
                   "built-in phantom")
      ->type_name("");

  // The group is a default too: it holds for the options added from here until the next call sets
  // another, so an option's place in this function decides the heading it appears under.
  pApp->option_defaults()->group("Input");
  pApp->add_flag("--recursive", o.recursive, "read the folders below FOLDER too");
  pApp->add_flag("--list", o.list,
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
             // Any text but an empty one passes; whether it names a series can be told only once
             // the headers are read.
             o.series = strValue;
             return !strValue.empty();
           });
  AddValue(pApp, "--volume", "K", "the volume (from 0) of a 4-D NIfTI or multi-frame file",
           "--volume takes a volume number from 0", [&o](const std::string& strValue) {
             // Steps over one leading plus sign, which from_chars does not take.
             const char* p = strValue.data() + (strValue.compare(0, 1, "+") == 0 ? 1 : 0);
             const char* end = strValue.data() + strValue.size();
             const std::from_chars_result result = std::from_chars(p, end, o.volume);
             o.hasVolume = true;
             // The whole text must be used up, so "2x" fails on result.ptr, and "+-1" is read as
             // -1 and fails the last test. hasVolume is already set by then, but a refused value
             // makes ParseOptions drop all of its options.
             return result.ec == std::errc() && result.ptr == end && p != end && o.volume >= 0;
           });
  AddValue(pApp, "--max-memory", "SIZE",
           "refuse a series whose decoded slices would take\n"
           "more than SIZE (bytes, or with K, M, G, T), judged\n"
           "from the headers before anything is decoded;\n"
           "default: half the physical memory",
           "--max-memory takes a positive size such as 512M or 4G",
           [&o](const std::string& strValue) { return o.hasMaxMemory = ParseSize(strValue, &o.maxMemory); });

  pApp->option_defaults()->group("Section");
  // Makes the taker for --line (curve false) or --curve (curve true). Both fill the same r.path,
  // which is why ParseOptions refuses the two together.
  const auto TakePath = [&r](bool curve) {
    return [&r, curve](const std::string& strValue) {
      r.hasPath = true;
      r.curve = curve;
      // The path is a flat list x0, y0, x1, y1 and so on. A line needs exactly 4 numbers, a curve
      // 4 or more and an even count, so "1,2 3,4" is the shortest curve and "1,2 3" is refused.
      return ParseNumbers(strValue, curve, &r.path) &&
             (curve ? r.path.size() >= 4 && r.path.size() % 2 == 0 : r.path.size() == 4);
    };
  };
  AddValue(pApp, "--line", "X0,Y0,X1,Y1",
           "the line on a slice, in pixels (x column, y row) of\n"
           "the middle slice, both ends on the slice; default:\n"
           "the diagonal from the top-left pixel to the\n"
           "bottom-right one. Whole numbers suit every mode;\n"
           "fractions ask for reformat",
           "--line takes four numbers X0,Y0,X1,Y1", TakePath(false));
  // "pixels" comes after "px" so that it counts as the alias; AddChoice lists the first name of
  // each value.
  AddChoice(pApp, "--units",
            "what --line and --curve count in: pixels (default),\n"
            "or mm from the centre of the middle slice's first\n"
            "pixel",
            &r.units, {{"px", Units::Pixels}, {"mm", Units::Mm}, {"pixels", Units::Pixels}});
  // The names must agree with ModeName, whose result other messages print after --mode.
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
            &o.mode,
            {{"linear", SectionMode::Linear},
             {"bezier", SectionMode::Bezier},
             {"trilinear", SectionMode::Trilinear},
             {"reformat", SectionMode::Reformat}});
  AddValue(pApp, "--window", "C,W",
           "display window centre and width in rescaled units\n"
           "(RescaleSlope and RescaleIntercept applied, e.g.\n"
           "HU); default: the series' own window, else its\n"
           "value range",
           "--window takes two numbers CENTER,WIDTH (the width at least 1)",
           TakeNumbers(
               {&o.windowCenter, &o.windowWidth}, [](const std::vector<double>& v) { return v[1] >= 1.0; },
               &o.hasWindow));
  AddChoice(pApp, "--rows",
            "the end of the stack at the top row: head-up\n"
            "(default: the superior end where the slices' normal\n"
            "has a head-foot component, else the first slice),\n"
            "first (the slice lowest along the normal) or last",
            &o.rowOrder,
            {{"head-up", RowOrder::HeadUp}, {"first", RowOrder::First}, {"last", RowOrder::Last}});
  AddValue(pApp, "--pitch", "MM",
           "trilinear and reformat: distance between output\n"
           "rows across the stack; default: the pixel spacing\n"
           "along the line (trilinear), the smaller pixel\n"
           "spacing (reformat)",
           "--pitch takes a positive number of millimetres",
           TakeNumbers(
               {&o.pitch}, [](const std::vector<double>& v) { return v[0] > 0.0; }, &o.hasPitch));

  pApp->option_defaults()->group("Reformat");
  AddValue(pApp, "--curve", "\"X,Y X,Y ...\"",
           "a path through two or more points (a panoramic),\n"
           "each on the slice",
           "--curve takes two or more points \"X,Y X,Y ...\"", TakePath(true));
  pApp->add_flag("--smooth", r.smooth, "a smooth curve (Catmull-Rom) through the points");
  AddChoice(pApp, "--sampling",
            "nearest pixel, or linear in and across the slices\n"
            "(default)",
            &r.sampling, {{"nearest", Sampling::Nearest}, {"linear", Sampling::Linear}});
  // A thickness of 0 is valid here, unlike a pitch of 0. No flag records that the option was
  // given, hence the nullptr.
  AddValue(pApp, "--slab", "MM", "a slab MM thick across the surface, its samples\ncombined by --slab-mode",
           "--slab takes a thickness in millimetres (0 or more)",
           TakeNumbers(
               {&r.slab}, [](const std::vector<double>& v) { return v[0] >= 0.0; }, nullptr));
  AddChoice(pApp, "--slab-mode", "how the slab's samples combine; default: max", &r.slabMode,
            {{"max", SlabMode::Max}, {"min", SlabMode::Min}, {"mean", SlabMode::Mean}});
  AddValue(pApp, "--cross-sections", "STEP,WIDTH",
           "cuts WIDTH mm long across the path, one every STEP\n"
           "mm along it, one image each, written into the\n"
           "folder -o names (default: cross-sections), or one\n"
           "NIfTI volume for a .nii or .nii.gz name",
           "--cross-sections takes two positive millimetres STEP,WIDTH",
           TakeNumbers(
               {&r.cutStep, &r.cutWidth},
               [](const std::vector<double>& v) { return v[0] > 0.0 && v[1] > 0.0; }, &r.crossSections));

  pApp->option_defaults()->group("Output");
  // Shared by the two options that name an output file; a name is refused only when it is empty.
  const auto TakeName = [](std::string* name) {
    return [name](const std::string& strValue) {
      *name = strValue;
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
           "--output needs a file name", TakeName(&o.output));
  AddChoice(pApp, "--format",
            "the format for a name without an ending (a device,\n"
            "standard output, a folder of cross-sections)",
            &r.format,
            {{"png", OutputFormat::Png},
             {"dcm", OutputFormat::Dicom},
             {"nii", OutputFormat::Nifti},
             {"nii.gz", OutputFormat::NiftiGz}});
  AddValue(pApp, "--output-series-number", "N",
           "DICOM: the derived series' SeriesNumber (default:\n"
           "the source's + 1000)",
           "--output-series-number takes a whole number from 1 to 2147483647",
           [&o](const std::string& strValue) {
             const char* p = strValue.data() + (strValue.compare(0, 1, "+") == 0 ? 1 : 0);
             const char* end = strValue.data() + strValue.size();
             const std::from_chars_result result = std::from_chars(p, end, o.nOutputSeriesNumber);
             o.bHasOutputSeriesNumber = true;
             // A number too large for the field makes from_chars report an error, and 0 or a
             // negative one fails the last test.
             return result.ec == std::errc() && result.ptr == end && p != end && o.nOutputSeriesNumber >= 1;
           });
  AddValue(pApp, "--overview", "FILE",
           "also write the middle slice with the line drawn on\n"
           "it and its start marked",
           "--overview needs a file name", TakeName(&o.overview));
  pApp->add_flag("--raw16", o.raw16,
                 "trilinear and reformat, PNG: write the stored\n"
                 "16-bit values, unwindowed, as a 16-bit greyscale\n"
                 "PNG; signed values are shifted by 32768, as the\n"
                 "PNG's Comment text says");

  pApp->option_defaults()->group("Other");
  pApp->add_flag("--quiet", o.quiet, "errors only: no warnings, progress or run line");
  pApp->add_flag("-h,--help", o.help, "this text");
  pApp->add_flag("--version", o.version, "the versions of the tool, the library, GDCM and\nlibnifti");
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options* pOptions, std::string* error) {
  // Filled apart from *pOptions, which is replaced only at the end, so a refused command line
  // leaves the caller's options untouched.
  Options options;
  CLI::App app(kDescription, "mpr-reslice");
  DefineOptions(&app, &options);
  // args must not hold the program's name, which would be taken for the input.
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them from the back
    app.parse(reversed);
  } catch (const CLI::ParseError& parseError) {
    *error = parseError.what();
    return false;
  }
  // What CLI11 left over: unknown options, and inputs after the first (all
  // of them after "--").
  bool optionsEnded = false;
  for (const std::string& arg : app.remaining()) {
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      *error = FormatText("unknown option \"%s\" (see --help)", arg.c_str());
      return false;
    } else {
      *error = FormatText("one input only (a folder or a file): \"%s\" follows \"%s\"", arg.c_str(),
                          options.folder.c_str());
      return false;
    }
  }
  // Catches what the TakeLast policy let through; flags are counted as well, so --list --list is
  // refused too.
  for (const CLI::Option* option : app.get_options()) {
    if (option->count() > 1) {
      *error = option->get_name() + " is given twice";
      return false;
    }
  }
  // app.count throws for a name that DefineOptions has not defined, and does so outside the try
  // above. Renaming an option therefore means changing its name in these checks as well.
  if (app.count("--line") > 0 && app.count("--curve") > 0) {
    *error = "--line and --curve name one path; give one of them";
    return false;
  }
  // An empty folder stands for the phantom in the checks below, so an input given as "" has to be
  // refused here or it would pass for no input at all.
  if (app.count("FOLDER|FILE") > 0 && options.folder.empty()) {
    *error = "the input name is empty";
    return false;
  }
  // The fields alone cannot tell a default from the same value typed by the user, so the fact that
  // an option was given is kept beside them.
  options.modeGiven = app.count("--mode") > 0;
  options.reformat.hasSampling = app.count("--sampling") > 0;
  options.reformat.hasSlabMode = app.count("--slab-mode") > 0;
  // A request for help or the version skips the rules that tie options together, so --help --list
  // works without a folder. Malformed values, unknown options and repeats have been refused by now
  // all the same.
  if (!options.help && !options.version) {
    if ((options.recursive || options.list || !options.series.empty()) && options.folder.empty()) {
      *error = "--recursive, --list and --series need a FOLDER (the phantom is one series)";
      return false;
    }
    if (options.hasVolume && options.folder.empty()) {
      *error = "--volume needs an input holding several volumes (the phantom is one)";
      return false;
    }
    if (!ResolveReformatOptions(&options, options.modeGiven, app.count("--output") > 0, error)) {
      return false;
    }
    // Compares the two names as text, without looking at the file system.
    if (options.overview == options.output) {
      *error =
          FormatText("the section and the overview would both be written to \"%s\"", options.output.c_str());
      return false;
    }
  }
  *pOptions = std::move(options);
  return true;
}

const char* ModeName(SectionMode mode) {
  // The switch has no default, so a compiler that warns about unhandled enumerators can point out
  // a mode added without a name. The return after it serves values outside the enumeration.
  switch (mode) {
    case SectionMode::Linear:
      return "linear";
    case SectionMode::Bezier:
      return "bezier";
    case SectionMode::Trilinear:
      return "trilinear";
    case SectionMode::Reformat:
      return "reformat";
  }
  return "?";
}

const char* UsageText() {
  // Built on the first call and kept until the program ends, so the pointer returned stays valid
  // and later calls cost nothing. The Options inside is there only because DefineOptions needs one
  // to bind to; nothing is parsed into it.
  static const std::string strText = [] {
    Options options;
    CLI::App app(kDescription, "mpr-reslice");
    DefineOptions(&app, &options);
    app.footer(kFooter);
    return app.help();
  }();
  return strText.c_str();
}

}  // namespace mprtool
