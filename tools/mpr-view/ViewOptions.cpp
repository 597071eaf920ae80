/*
 * Turns the argument list into a ViewOptions through CLI11, and builds the help text from the same
 * option table. DefineOptions gives the app callbacks that write straight into the ViewOptions it
 * is handed, so that object must outlive the parse. ParseViewOptions then works in stages: CLI11
 * and the value callbacks refuse malformed values, the leftovers and repeats that the app's
 * settings let through are refused by name, and last come the rules between options. The caller's
 * struct is assigned only after every stage has passed.
 */
#include "ViewOptions.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>

namespace mprview {
namespace {

// Bytes, or a number followed by K, M, G or T (either case), powers of 1024,
// as mpr-reslice takes its --max-memory.
bool ParseSize(const std::string& text, double* bytes) {
  static const std::string kUnits = "kmgt";
  const std::size_t unit =
      text.empty() ? std::string::npos
                   : kUnits.find(static_cast<char>(std::tolower(static_cast<unsigned char>(text.back()))));
  // from_chars takes no leading plus sign, so one is stepped over here.
  const char* begin = text.data() + (text.compare(0, 1, "+") == 0 && text.compare(0, 2, "+-") != 0 ? 1 : 0);
  const char* end = text.data() + text.size() - (unit != std::string::npos ? 1 : 0);
  double value = 0.0;
  const std::from_chars_result result = std::from_chars(begin, end, value);
  // The unit's place in kUnits gives the power: "512M" finds m at 1, so the scale is 2^20 and the
  // result 536870912.
  const double scale = unit != std::string::npos ? std::ldexp(1.0, 10 * static_cast<int>(unit + 1)) : 1.0;
  // The number must fill all the text before the unit, so "12MB" fails: B is no unit and parsing
  // stops at M. The negated comparison refuses NaN along with zero and negatives, and the product
  // is tested because "1e308K" overflows only once scaled.
  if (result.ec != std::errc() || result.ptr != end || begin == end || !(value > 0.0) ||
      !std::isfinite(value * scale)) {
    return false;
  }
  *bytes = value * scale;
  return true;
}

// An option whose value take checks and stores; a value it refuses is named
// after refusal.
CLI::Option* AddValue(CLI::App* app, const std::string& name, const char* type, const char* help,
                      const std::string& refusal, const std::function<bool(const std::string&)>& take) {
  // The callback runs during the parse, after this function has returned, so it holds refusal and
  // take by value.
  return app
      ->add_option_function<std::string>(
          name,
          [refusal, take](const std::string& value) {
            if (!take(value))
              throw CLI::ValidationError(refusal + (value.empty() ? "" : ", not \"" + value + "\""));
          },
          help)
      ->type_name(type);
}

const char* const kDescription =
    "Shows a DICOM series (the files directly in FOLDER; without one, a built-in\n"
    "head phantom) in the browser: draw a line or a curve on a slice and see the\n"
    "section, slab and cross-sections through it. FILE is an enhanced multi-frame\n"
    "DICOM image, or a NIfTI-1/2 file (.nii, .nii.gz; its first volume).\n";

// The options and what they fill in *options; the help text is built from
// the same table.
void DefineOptions(CLI::App* app, ViewOptions* options) {
  ViewOptions& o = *options;
  // Drops CLI11's own help flag, which would end the parse by throwing; --help is added below as a
  // plain flag.
  app->set_help_flag();
  app->allow_extras();  // unknown options and a second input are refused by name below
  // These defaults reach only options added afterwards. TakeLast lets a repeated option through
  // the parse, so that ParseViewOptions can report it as given twice.
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)->disable_flag_override();
  app->get_formatter()->column_width(26);
  app->add_option("FOLDER|FILE", o.input,
                  "a folder of DICOM files, or one file; default: the\nbuilt-in phantom")
      ->type_name("");

  // The group holds for the options added from here to the next such call, so an option's place in
  // this function decides its help section.
  app->option_defaults()->group("Input");
  app->add_flag("--recursive", o.recursive, "read the folders below FOLDER too");
  app->add_flag("--list", o.list, "print one line per series found, and end");
  AddValue(app, "--series", "N|UID",
           "the series to show, by its number in --list or its\n"
           "UID (default: the one with the most images)",
           "--series needs a number (as --list shows it) or a SeriesInstanceUID",
           [&o](const std::string& value) {
             o.series = value;
             return !value.empty();
           });
  AddValue(app, "--max-memory", "SIZE",
           "refuse a series whose decoded slices would take\n"
           "more than SIZE (bytes, or with K, M, G, T), judged\n"
           "from the headers; default: half the physical memory",
           "--max-memory takes a positive size such as 512M or 4G",
           [&o](const std::string& value) { return o.hasMaxMemory = ParseSize(value, &o.maxMemory); });

  app->option_defaults()->group("Server");
  AddValue(app, "--port", "N", "port to serve on (default 8765; 0 picks a free one)",
           "--port must be a whole number from 0 to 65535", [&o](const std::string& value) {
             const char* end = value.data() + value.size();
             const std::from_chars_result result = std::from_chars(value.data(), end, o.port);
             // The minus sign is tested apart because "-0" would parse as 0 and pass, and because
             // only the upper bound is compared.
             return result.ec == std::errc() && result.ptr == end && !value.empty() && value[0] != '-' &&
                    o.port <= 65535;
           });
  AddValue(app, "--listen", "ADDRESS",
           "address to serve on (default 127.0.0.1, this\n"
           "computer only); any other address lets others on\n"
           "the network see the series",
           "--listen needs an address", [&o](const std::string& value) {
             o.hasListen = true;
             o.host = value;
             return !value.empty();
           });
  // TakeAll replaces the TakeLast default, which would keep only the last name. Without extra
  // arguments each --allow-host takes one value, so in "--allow-host a.local scans" the folder is
  // still scans.
  app->add_option("--allow-host", o.allowHosts,
                  "with --listen beyond loopback: a name the page may\n"
                  "be reached by (the Host header's name); repeatable")
      ->type_name("HOST")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false)
      ->check(CLI::Validator(
          [](std::string& value) { return value.empty() ? std::string("needs a host name") : std::string(); },
          ""));
  AddValue(app, "--request-memory", "SIZE",
           "working memory one request may take (bytes, or\n"
           "with K, M, G, T); default: 256M",
           "--request-memory takes a positive size such as 256M",
           [&o](const std::string& value) { return ParseSize(value, &o.requestMemory); });

  app->option_defaults()->group("Other");
  app->add_flag("-h,--help", o.help, "this text");
}

}  // namespace

const char* ViewUsageText() {
  // Built on the first call and kept, so the returned pointer stays valid while the program runs.
  static const std::string text = [] {
    ViewOptions options;
    CLI::App app(kDescription, "mpr-view");
    DefineOptions(&app, &options);
    return app.help();
  }();
  return text.c_str();
}

bool ParseViewOptions(const std::vector<std::string>& args, ViewOptions* pOptions, std::string* error) {
  ViewOptions options;
  CLI::App app(kDescription, "mpr-view");
  DefineOptions(&app, &options);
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
    // The first leftover other than this marker ends the parse with an error. A lone "-" counts as
    // an input, as does anything after the marker, even "-x".
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option " + arg + " (see --help)";
      return false;
    } else {
      *error = "more than one input: \"" + options.input + "\" and \"" + arg + "\"";
      return false;
    }
  }
  // Counts are complete only after the parse. Flags are held to this too, so "--list --list" is
  // refused.
  for (const CLI::Option* option : app.get_options()) {
    if (option->count() > 1 && option->get_name() != "--allow-host") {
      *error = option->get_name() + " given twice";
      return false;
    }
  }
  // An empty input otherwise means the phantom; the count tells an argument of "" from none at
  // all.
  if (app.count("FOLDER|FILE") > 0 && options.input.empty()) {
    *error = "the input name is empty";
    return false;
  }
  // With --help the rules between options are skipped, but a malformed value or unknown option has
  // already been refused above.
  if (!options.help) {
    // An empty series means the option was absent, since its callback refuses an empty value.
    if (options.input.empty() && (options.recursive || options.list || !options.series.empty())) {
      *error = "--recursive, --list and --series need a FOLDER (the phantom is one series)";
      return false;
    }
    if (options.list && !options.series.empty()) {
      *error = "--list shows every series; it takes no --series";
      return false;
    }
  }
  *pOptions = options;
  return true;
}

}  // namespace mprview
