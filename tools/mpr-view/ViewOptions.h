// The command line of mpr-view, parsed into plain values.
#pragma once

#include <string>
#include <vector>

namespace mprview {

struct ViewOptions {
  bool help = false;
  std::string input;               // a folder of DICOM files; empty: the built-in phantom
  std::string host = "127.0.0.1";  // --listen
  bool hasListen = false;
  int port = 8765;  // 0: any free port
  // Choosing the series in a folder, as mpr-reslice does.
  bool recursive = false;               // read the folders below too
  bool list = false;                    // print the series found and end
  std::string series;                   // empty: the largest; else its number (from 1) or UID
  bool hasMaxMemory = false;            // false: half the machine's physical memory
  double maxMemory = 0.0;               // bytes the decoded series may take, > 0
  double requestMemory = 268435456.0;   // bytes of working memory one request may take, > 0
  std::vector<std::string> allowHosts;  // Host header names answered when --listen is beyond loopback
};

// Parses the arguments after the program name (with CLI11). False with a
// one-line reason for an unknown option, a missing or malformed value, an
// option other than --allow-host given twice, an empty or a second input, for
// --recursive, --list or --series without a folder, and --list with --series;
// *pOptions is then untouched. Sizes take bytes, or a number with K, M, G or
// T (powers of 1024). "--" ends the options; "--name=value" equals
// "--name value".
bool ParseViewOptions(const std::vector<std::string>& args, ViewOptions* pOptions, std::string* error);

// The --help text: the options in their groups (input, server, other).
const char* ViewUsageText();

}  // namespace mprview
