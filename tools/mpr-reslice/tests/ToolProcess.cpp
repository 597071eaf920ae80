/*
 * Starts the tool as a child process with its output and errors sent to temporary files, waits for
 * it, and returns both texts with the way it ended. The files are created before the spawn, since
 * the child opens them without creating them, and are read and deleted after the wait. A separate
 * helper runs a DICOM checker through a shell pipe and keeps its error lines.
 */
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
  // An empty file sets the fail bit on text, yet str() still returns an empty string.
  text << in.rdbuf();
  ::unlink(strPath.c_str());
  return text.str();
}

std::string CaptureFile() {
  // A writable array, because mkstemp replaces the X's in place.
  char acTemplate[] = "/tmp/mpr-run-XXXXXX";
  const int fd = ::mkstemp(acTemplate);
  if (fd >= 0) {
    ::close(fd);
  }
  return acTemplate;
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& args, const std::string& folder, const RunSetting& setting) {
  ToolRun run;
  const std::string outPath = CaptureFile();
  const std::string errPath = CaptureFile();
  std::vector<std::string> all;
  if (!setting.shellPrefix.empty()) {
    // exec keeps the process id, so that the tool is the process waited for.
    all = {"/bin/sh", "-c", setting.shellPrefix + "; exec \"$0\" \"$@\""};
  }
  // After a shell prefix, the first word appended here becomes the script's $0 and the others its
  // $@, so arguments with spaces stay whole.
  all.insert(all.end(), setting.launcher.begin(), setting.launcher.end());
  all.push_back(MPR_RESLICE_PATH);
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(all.size() + 1);
  for (std::string& arg : all) {
    // Points into the strings of all, which must not change until the spawn is done.
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_TRUNC, 0);
  // Capture paths are absolute, so this change of folder does not affect them.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // When the spawn fails, run keeps its defaults: not exited, status -1, signal 0.
  if (spawned == 0) {
    if (setting.whileRunning) {
      // The child has not been waited for yet, so pid still refers to it even if it has already
      // ended.
      setting.whileRunning(pid);
    }
    int wait = 0;
    pid_t done;
    // A signal arriving in the test process can interrupt the wait; only that error is retried.
    do {
      done = ::waitpid(pid, &wait, 0);
    } while (done < 0 && errno == EINTR);
    run.exited = done == pid && WIFEXITED(wait);
    run.status = run.exited ? WEXITSTATUS(wait) : -1;
    run.signal = done == pid && WIFSIGNALED(wait) ? WTERMSIG(wait) : 0;
  }
  run.out = TakeFile(outPath);
  run.err = TakeFile(errPath);
  return run;
}

std::string DicomValidatorErrors(const std::string& strPath) {
  if (::access("/usr/bin/dciodvfy", X_OK) != 0) {
    return "";
  }
  std::string quoted;
  for (const char c : strPath) {
    // A quote closes the quoted text, adds an escaped quote and reopens it: a'b is passed as
    // 'a'\''b'.
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  const std::string command = "/usr/bin/dciodvfy '" + quoted + "' 2>&1";
  // pclose runs on every return, and is not called when popen gave null.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string errors;
  char acLine[4096];
  while (pipe != nullptr && std::fgets(acLine, sizeof(acLine), pipe.get()) != nullptr) {
    // rfind from position 0 matches only at the start of the line, so "Error" further along does
    // not count.
    if (std::string(acLine).rfind("Error", 0) == 0) {
      errors += acLine;
    }
  }
  return errors;
}
