#include "ToolProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

extern char** environ;

namespace {

std::string TakeFile(const std::string& strPath) {
  std::ifstream in(strPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  ::unlink(strPath.c_str());
  return text.str();
}

std::string CaptureFile() {
  char acTemplate[] = "/tmp/mpr-run-XXXXXX";
  const int nFd = ::mkstemp(acTemplate);
  if (nFd >= 0) {
    ::close(nFd);
  }
  return acTemplate;
}

}  // namespace

tagToolRun RunTool(const std::vector<std::string>& vecArgs, const std::string& strFolder,
                   const tagRunSetting& setting) {
  tagToolRun run;
  const std::string strOutPath = CaptureFile();
  const std::string strErrPath = CaptureFile();
  std::vector<std::string> vecAll;
  if (!setting.strShellPrefix.empty()) {
    // exec keeps the process id, so that the tool is the process waited for.
    vecAll = {"/bin/sh", "-c", setting.strShellPrefix + "; exec \"$0\" \"$@\""};
  }
  vecAll.insert(vecAll.end(), setting.vecLauncher.begin(), setting.vecLauncher.end());
  vecAll.push_back(MPR_RESLICE_PATH);
  vecAll.insert(vecAll.end(), vecArgs.begin(), vecArgs.end());
  std::vector<char*> vecArgv;
  vecArgv.reserve(vecAll.size() + 1);
  for (std::string& strArg : vecAll) {
    vecArgv.push_back(strArg.data());
  }
  vecArgv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, strOutPath.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, strErrPath.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addchdir_np(&actions, strFolder.c_str());
  pid_t nPid = 0;
  const int nSpawned = posix_spawn(&nPid, vecArgv[0], &actions, nullptr, vecArgv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (nSpawned == 0) {
    if (setting.fnWhileRunning) {
      setting.fnWhileRunning(nPid);
    }
    int nWait = 0;
    pid_t nDone;
    do {
      nDone = ::waitpid(nPid, &nWait, 0);
    } while (nDone < 0 && errno == EINTR);
    run.bExited = nDone == nPid && WIFEXITED(nWait);
    run.nStatus = run.bExited ? WEXITSTATUS(nWait) : -1;
    run.nSignal = nDone == nPid && WIFSIGNALED(nWait) ? WTERMSIG(nWait) : 0;
  }
  run.strOut = TakeFile(strOutPath);
  run.strErr = TakeFile(strErrPath);
  return run;
}

std::string DicomValidatorErrors(const std::string& strPath) {
  if (::access("/usr/bin/dciodvfy", X_OK) != 0) {
    return "";
  }
  std::string strQuoted;
  for (const char c : strPath) {
    strQuoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  const std::string strCommand = "/usr/bin/dciodvfy '" + strQuoted + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pPipe(::popen(strCommand.c_str(), "r"), ::pclose);
  std::string strErrors;
  char acLine[4096];
  while (pPipe != nullptr && std::fgets(acLine, sizeof(acLine), pPipe.get()) != nullptr) {
    if (std::string(acLine).rfind("Error", 0) == 0) {
      strErrors += acLine;
    }
  }
  return strErrors;
}
