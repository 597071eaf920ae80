// Runs the mpr-reslice program as a person would, capturing what it says.
#pragma once

#include <string>
#include <vector>

struct tagToolRun {
  bool bExited = false;  // false: killed by a signal (a crash)
  int nStatus = -1;      // the exit status when bExited
  std::string strOut;
  std::string strErr;
};

// Runs the tool built beside the tests with vecArgs, in strFolder, and waits.
tagToolRun RunTool(const std::vector<std::string>& vecArgs, const std::string& strFolder);
