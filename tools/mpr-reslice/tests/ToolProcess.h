// Runs the mpr-reslice program as a person would, capturing what it says.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct ToolRun {
  bool exited = false;  // false: killed by a signal (a crash)
  int status = -1;      // the exit status when exited
  int signal = 0;       // the signal that ended it when not exited
  std::string out;
  std::string err;
};

// How a run is started beyond its arguments.
struct RunSetting {
  // Shell commands run before the tool in the same process (e.g. "ulimit -f 1").
  std::string shellPrefix;
  // Called with the tool's process id while it runs, before the wait.
  std::function<void(pid_t)> whileRunning;
  // A program and its arguments that exec the tool in their stead (such as
  // setpriv, to run it as another user); empty: the tool itself.
  std::vector<std::string> launcher;
};

// Runs the tool built beside the tests with args, in folder, and waits.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& folder,
                const RunSetting& setting = RunSetting());

// What dciodvfy (Debian's dicom3tools), where it is installed, finds wrong
// with a DICOM file: its error lines, empty when it finds none or is not
// there (its warnings, such as attributes beyond the IOD, are let be).
std::string DicomValidatorErrors(const std::string& strPath);
