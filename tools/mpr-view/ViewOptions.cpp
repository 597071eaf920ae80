#include "ViewOptions.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace mprview {
namespace {

// Bytes, or a number followed by K, M, G or T, powers of 1024.
bool ParseSize(std::string text, double* pBytes) {
  static const char kUnits[] = "KMGT";
  double scale = 1.0;
  if (!text.empty()) {
    const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
    for (int i = 0; kUnits[i] != '\0'; ++i) {
      if (last == kUnits[i]) {
        scale = std::ldexp(1.0, 10 * (i + 1));
        text.pop_back();
      }
    }
  }
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* pEnd = nullptr;
  const double value = std::strtod(text.c_str(), &pEnd);
  if (pEnd != text.c_str() + text.size() || !(value > 0.0) || !std::isfinite(value * scale)) return false;
  *pBytes = value * scale;
  return true;
}

}  // namespace

const char* ViewUsageText() {
  return "usage: mpr-view [FOLDER [--recursive] [--series N|UID | --list] | FILE] [--port N]\n"
         "                [--listen ADDRESS] [--allow-host HOST]... [--max-memory SIZE]\n"
         "                [--request-memory SIZE]\n"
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
         "  --port N          port to serve on (default 8765; 0 picks a free one)\n"
         "  --listen ADDRESS  address to serve on (default 127.0.0.1, this computer only);\n"
         "                    any other address lets others on the network see the series\n"
         "  --allow-host HOST a name the page may be reached by (the Host header), besides\n"
         "                    the listen address (and localhost on loopback); repeatable\n"
         "  --max-memory SIZE refuse a series whose decoded slices would take more (bytes,\n"
         "                    or with K, M, G or T; default half the physical memory)\n"
         "  --request-memory SIZE\n"
         "                    the working memory one picture may take (default 256M);\n"
         "                    four are made at once, later ones wait their turn\n"
         "  --help            this text\n";
}

bool ParseViewOptions(const std::vector<std::string>& args, ViewOptions* pOptions, std::string* pError) {
  ViewOptions options;
  bool hasPort = false;
  bool hasRequestMemory = false;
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
    if (arg != "--port" && arg != "--listen" && arg != "--series" && arg != "--allow-host" &&
        arg != "--max-memory" && arg != "--request-memory") {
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
    } else if (arg == "--allow-host") {
      if (value.empty()) {
        *pError = "--allow-host needs a host name";
        return false;
      }
      options.allowHosts.push_back(value);
    } else if (arg == "--max-memory" || arg == "--request-memory") {
      const bool isMax = arg == "--max-memory";
      if (isMax ? options.hasMaxMemory : hasRequestMemory) {
        *pError = arg + " given twice";
        return false;
      }
      if (!ParseSize(value, isMax ? &options.maxMemory : &options.requestMemory)) {
        *pError = arg + " takes a positive size such as 512M or 4G, not \"" + value + "\"";
        return false;
      }
      (isMax ? options.hasMaxMemory : hasRequestMemory) = true;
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
