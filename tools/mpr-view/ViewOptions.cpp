#include "ViewOptions.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace mprview {

const char* ViewUsageText() {
  return "usage: mpr-view [FOLDER [--recursive] [--series N|UID | --list] | FILE] [--port N]\n"
         "                [--listen ADDRESS] [--max-memory SIZE]\n"
         "\n"
         "Shows a DICOM series (the files directly in FOLDER; without one, a built-in\n"
         "head phantom) in the browser: draw a line or a curve on a slice and see the\n"
         "section, slab and cross-sections through it. FILE is an enhanced multi-frame\n"
         "DICOM image, or a NIfTI-1/2 file (.nii, .nii.gz; its first volume).\n"
         "\n"
         "  --recursive       read the folders below FOLDER too\n"
         "  --list            print one line per series found, and end\n"
         "  --series N|UID    the series to show, by its number in --list or its UID\n"
         "                    (default: the one with the most images)\n"
         "  --max-memory SIZE refuse a series whose decoded slices would take more than\n"
         "                    SIZE (512M, 4G; default half the machine's memory)\n"
         "  --port N          port to serve on (default 8765; 0 picks a free one)\n"
         "  --listen ADDRESS  address to serve on (default 127.0.0.1, this computer only);\n"
         "                    any other address lets others on the network see the series\n"
         "  --help            this text\n";
}

bool ParseViewOptions(const std::vector<std::string>& args, ViewOptions* pOptions, std::string* pError) {
  ViewOptions options;
  bool hasPort = false;
  bool hasInput = false;
  bool endOfOptions = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (endOfOptions || arg.empty() || arg[0] != '-' || arg == "-") {
      if (hasInput) {
        *pError = "more than one input: \"" + options.input + "\" and \"" + arg + "\"";
        return false;
      }
      hasInput = true;
      options.input = arg;
      continue;
    }
    if (arg == "--") {
      endOfOptions = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    if (arg == "--recursive" || arg == "--list") {
      bool& flag = arg == "--list" ? options.list : options.recursive;
      if (flag) {
        *pError = arg + " given twice";
        return false;
      }
      flag = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    const std::size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      hasValue = true;
    }
    if (arg != "--port" && arg != "--listen" && arg != "--series" && arg != "--max-memory") {
      *pError = "unknown option " + arg + " (see --help)";
      return false;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) {
        *pError = arg + " needs a value";
        return false;
      }
      value = args[++i];
    }
    if (arg == "--port") {
      if (hasPort) {
        *pError = "--port given twice";
        return false;
      }
      hasPort = true;
      bool digits = !value.empty() && value.size() <= 5;
      for (char c : value) digits = digits && std::isdigit(static_cast<unsigned char>(c));
      if (!digits || std::stoi(value) > 65535) {
        *pError = "--port must be a whole number from 0 to 65535, not \"" + value + "\"";
        return false;
      }
      options.port = std::stoi(value);
    } else if (arg == "--series") {
      if (!options.series.empty()) {
        *pError = "--series given twice";
        return false;
      }
      if (value.empty()) {
        *pError = "--series needs a number (as --list shows it) or a SeriesInstanceUID";
        return false;
      }
      options.series = value;
    } else if (arg == "--max-memory") {
      // Bytes, or a number followed by K, M, G or T, powers of 1024.
      static const std::string kUnits = "KMGT";
      const std::size_t unit =
          value.empty()
              ? std::string::npos
              : kUnits.find(static_cast<char>(std::toupper(static_cast<unsigned char>(value.back()))));
      char* end = nullptr;
      const std::string number = unit == std::string::npos ? value : value.substr(0, value.size() - 1);
      const double bytes =
          std::strtod(number.c_str(), &end) *
          (unit == std::string::npos ? 1.0 : std::ldexp(1.0, 10 * static_cast<int>(unit + 1)));
      if (options.hasMaxMemory || number.empty() || *end != '\0' || !(bytes > 0.0) || !std::isfinite(bytes)) {
        *pError = options.hasMaxMemory
                      ? "--max-memory given twice"
                      : "--max-memory takes a positive size such as 512M or 4G, not \"" + value + "\"";
        return false;
      }
      options.hasMaxMemory = true;
      options.maxMemory = bytes;
    } else {
      if (options.hasListen) {
        *pError = "--listen given twice";
        return false;
      }
      if (value.empty()) {
        *pError = "--listen needs an address";
        return false;
      }
      options.hasListen = true;
      options.host = value;
    }
  }
  if (!hasInput && (options.recursive || options.list || !options.series.empty())) {
    *pError = "--recursive, --list and --series need a FOLDER (the phantom is one series)";
    return false;
  }
  if (options.list && !options.series.empty()) {
    *pError = "--list shows every series; it takes no --series";
    return false;
  }
  *pOptions = options;
  return true;
}

}  // namespace mprview
