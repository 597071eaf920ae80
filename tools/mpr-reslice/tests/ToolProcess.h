// Runs the mpr-reslice program as a person would, capturing what it says.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct tagToolRun {
  bool bExited = false;  // false: killed by a signal (a crash)
  int nStatus = -1;      // the exit status when bExited
  int nSignal = 0;       // the signal that ended it when not bExited
  std::string strOut;
  std::string strErr;
};

// How a run is started beyond its arguments.
struct tagRunSetting {
  // Shell commands run before the tool in the same process (e.g. "ulimit -f 1").
  std::string strShellPrefix;
  // Called with the tool's process id while it runs, before the wait.
  std::function<void(pid_t)> fnWhileRunning;
  // A program and its arguments that exec the tool in their stead (such as
  // setpriv, to run it as another user); empty: the tool itself.
  std::vector<std::string> vecLauncher;
};

// Runs the tool built beside the tests with vecArgs, in strFolder, and waits.
tagToolRun RunTool(const std::vector<std::string>& vecArgs, const std::string& strFolder,
                   const tagRunSetting& setting = tagRunSetting());

// What dciodvfy (Debian's dicom3tools), where it is installed, finds wrong
// with a DICOM file: its error lines, empty when it finds none or is not
// there (its warnings, such as attributes beyond the IOD, are let be).
std::string DicomValidatorErrors(const std::string& strPath);
