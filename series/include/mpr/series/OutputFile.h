// Writing output so that nothing partial is ever seen and nothing is lost:
// the data go to hidden temporaries beside their targets and take their
// names only when every output of a run is complete on disk; a file they
// replace is kept until the last of them has its name. A signal that ends
// the program removes every temporary still registered. POSIX only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mpr::series {

// Makes SIGINT, SIGTERM and SIGHUP remove every registered temporary
// (TemporaryName) before they end the program as they would have, and
// ignores SIGXFSZ, so that a file size limit fails the write (EFBIG) rather
// than killing the program with its temporaries left behind. Call once,
// early in main.
void InstallSignalCleanup();

// A path the signal clean-up removes while it is registered: a file, or a
// folder (removed after the files, so its files must be registered too).
// Registered before the path is created, forgotten once it is removed or
// renamed; the handler only reads the registry and calls unlink and rmdir.
class TemporaryName {
 public:
  TemporaryName() = default;
  TemporaryName(const std::string& path, bool folder);
  ~TemporaryName() { Forget(); }
  TemporaryName(TemporaryName&& other) noexcept : slot_(std::exchange(other.slot_, nullptr)) {}
  TemporaryName& operator=(TemporaryName&& other) noexcept;
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

  // Takes the path out of the registry; it is not removed.
  void Forget();

  // A record of the registry, which the signal handler walks.
  struct Slot;

 private:
  Slot* slot_ = nullptr;
};

// mkdtemp(*pathTemplate), the folder registered as it is made (the signals
// held back meanwhile); false with errno set when it cannot be made.
bool MakeTemporaryFolder(std::string* pathTemplate, TemporaryName* name);

// True for "-", and for a path naming the file, pipe or terminal that is the
// program's standard output (/dev/stdout, /proc/self/fd/1...).
bool IsStandardOutput(const std::string& path);

// The path a write to path reaches: symbolic links followed, the last of
// them even when what it names does not exist yet. False with the reason
// for a loop of links.
bool FollowLinks(const std::string& path, std::string* target, std::string* error);

// The outputs of one run, given their names together or not at all.
//
// Add* stages an output at once: a regular file (or a new one) is written
// and synced under a hidden temporary name beside its target, a folder of
// files into a hidden temporary folder. Standard output, a character device
// or a FIFO cannot be replaced by a rename: its bytes are kept and written
// in place by Commit, before any rename. Until Commit, nothing named is
// touched; an output never committed leaves nothing behind.
class OutputBatch {
 public:
  OutputBatch();
  ~OutputBatch();
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;

  // Stages path to hold exactly bytes. A symbolic link is followed to the
  // file it names, which is replaced (keeping its permissions); a folder, a
  // block device or a socket is refused. False with a one-line reason naming
  // path; the batch stays usable, without this output.
  bool AddFile(const std::string& path, const std::string& bytes, std::string* error);

  // Stages folder to hold exactly the named files (names without '/').
  // folder must not exist or be an empty folder: one with files in it is
  // refused rather than replaced, since what is in it may not be an earlier
  // result.
  bool AddFolder(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files,
                 std::string* error);

  // Writes the in-place outputs, then renames every staged one to its name,
  // with the cleaned signals held back meanwhile. What a rename replaces
  // waits under a hidden name until every rename has succeeded; when one
  // fails, every earlier output is taken back and the old files are put
  // back where they were. False with a one-line reason: then every file and
  // folder named is as it was (only what was written in place cannot be
  // taken back).
  bool Commit(std::string* error);

 private:
  struct Output;
  std::vector<std::unique_ptr<Output>> outputs_;
  bool committed_ = false;
};

// Makes path hold exactly bytes: a batch of that one file.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error);

// Makes folder hold exactly the named files: a batch of that one folder.
bool WriteFolderAtomically(const std::string& folder,
                           const std::vector<std::pair<std::string, std::string>>& files, std::string* error);

}  // namespace mpr::series
