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
  bool hasMaxMemory = false;            // --max-memory: the most the decoded series may take
  double maxMemory = 0.0;               // bytes; without it, half the physical memory
  double requestMemory = 268435456.0;   // --request-memory: bytes one request may work in
  std::vector<std::string> allowHosts;  // --allow-host, repeatable: further names for the Host header
};

// Parses the arguments after the program name. False with a one-line reason
// for an unknown option, a missing or malformed value, an option given twice
// or a second input, and for --recursive, --list or --series without a
// folder. "--name=value" equals "--name value".
bool ParseViewOptions(const std::vector<std::string>& args, ViewOptions* pOptions, std::string* pError);

const char* ViewUsageText();

}  // namespace mprview
