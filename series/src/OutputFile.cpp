#include <mpr/series/OutputFile.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include <mpr/series/Text.h>

namespace mpr::series {

namespace fs = std::filesystem;

namespace {

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Holds the cleaned signals back in this thread while the registry changes
// or outputs take their names, so that the handler never sees a file
// half-registered nor an old file between its name and its hidden one.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t block;
    sigemptyset(&block);
    for (const int signalNumber : kCleanedSignals) {
      sigaddset(&block, signalNumber);
    }
    pthread_sigmask(SIG_BLOCK, &block, &previous_);
  }
  ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t previous_;
};

std::string CannotWrite(const std::string& shown, int number) {
  return FormatText("cannot write \"%s\": %s", shown.c_str(), ErrorText(number).c_str());
}

}  // namespace

// One registered path. Slots are never freed, only reused, so that the
// handler may walk them at any moment: it reads `state` and the path only.
struct TemporaryName::Slot {
  enum : int { kFree = 0, kFile = 1, kFolder = 2 };
  std::atomic<int> state{kFree};
  std::unique_ptr<char[]> path;
  std::size_t capacity = 0;
  Slot* next = nullptr;
};

namespace {

std::atomic<TemporaryName::Slot*> registeredSlots{nullptr};

}  // namespace

TemporaryName::TemporaryName(const std::string& path, bool folder) {
  const SignalBlock block;
  Slot* slot = registeredSlots.load(std::memory_order_acquire);
  while (slot != nullptr &&
         (slot->state.load(std::memory_order_relaxed) != Slot::kFree || slot->capacity <= path.size())) {
    slot = slot->next;
  }
  if (slot == nullptr) {
    auto made = std::make_unique<Slot>();
    made->capacity = path.size() + 1;
    made->path = std::make_unique<char[]>(made->capacity);
    made->next = registeredSlots.load(std::memory_order_relaxed);
    slot = made.release();
    registeredSlots.store(slot, std::memory_order_release);
  }
  std::memcpy(slot->path.get(), path.c_str(), path.size() + 1);
  slot->state.store(folder ? Slot::kFolder : Slot::kFile, std::memory_order_release);
  slot_ = slot;
}

TemporaryName& TemporaryName::operator=(TemporaryName&& other) noexcept {
  if (this != &other) {
    Forget();
    slot_ = std::exchange(other.slot_, nullptr);
  }
  return *this;
}

void TemporaryName::Forget() {
  if (slot_ != nullptr) {
    const SignalBlock block;
    slot_->state.store(Slot::kFree, std::memory_order_release);
    slot_ = nullptr;
  }
}

namespace {

void OnTerminatingSignal(int signalNumber) {
  const int saved = errno;
  // Files first, so that the folders holding them are empty by their turn.
  for (const int kind : {1, 2}) {
    for (TemporaryName::Slot* slot = registeredSlots.load(std::memory_order_acquire); slot != nullptr;
         slot = slot->next) {
      if (slot->state.load(std::memory_order_acquire) == kind) {
        if (kind == 1) {
          ::unlink(slot->path.get());
        } else {
          ::rmdir(slot->path.get());
        }
      }
    }
  }
  errno = saved;
  // Ends the program as the signal would have, for the parent to see.
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

// What the user's umask leaves of full permissions (0666 for a file, 0777
// for a folder): mkstemp and mkdtemp make theirs private.
mode_t NewMode(mode_t full) {
  // umask can only be read by setting it.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return full & ~mask;
}

// Writes all of bytes to fd; errno tells why when it fails.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes, syncs and closes a new file; the reason in *error when any of it
// fails (the file is then still there, for the caller to remove).
bool WriteNewFile(int fd, const std::string& bytes, mode_t mode, const std::string& shown,
                  std::string* error) {
  const bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const int saved = errno;
  const bool closed = ::close(fd) == 0;
  if (!ok || !closed) {
    *error = CannotWrite(shown, ok ? errno : saved);
    return false;
  }
  return true;
}

bool WriteInPlace(const std::string& target, const std::string& shown, const std::string& bytes,
                  std::string* error) {
  const bool standardOutput = IsStandardOutput(shown);
  const int fd = standardOutput ? STDOUT_FILENO : ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = CannotWrite(shown, errno);
    return false;
  }
  // Whatever the program printed before must come first.
  std::fflush(stdout);
  bool ok = WriteAll(fd, bytes);
  int saved = errno;
  // Devices and pipes may not sync; that is no failure of the data.
  if (ok && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    ok = false;
    saved = errno;
  }
  if (!standardOutput && ::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    *error = standardOutput ? FormatText("cannot write to standard output: %s", ErrorText(saved).c_str())
                            : CannotWrite(shown, saved);
  }
  return ok;
}

std::string Parent(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".")
         : slash == 0               ? std::string("/")
                                    : path.substr(0, slash);
}

std::string Name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden name beside target (".name.XXXXXX"), beside it so that a rename
// stays on one file system, hidden so that a listing during the run does
// not show it.
std::string HiddenTemplate(const std::string& target) {
  return Parent(target) + "/." + Name(target) + ".XXXXXX";
}

}  // namespace

void InstallSignalCleanup() {
  struct sigaction action = {};
  action.sa_handler = OnTerminatingSignal;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : kCleanedSignals) {
    sigaction(signalNumber, &action, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

bool MakeTemporaryFolder(std::string* pathTemplate, TemporaryName* name) {
  const SignalBlock block;
  if (::mkdtemp(pathTemplate->data()) == nullptr) {
    return false;
  }
  *name = TemporaryName(*pathTemplate, true);
  return true;
}

bool IsStandardOutput(const std::string& path) {
  if (path == "-") {
    return true;
  }
  struct stat output;
  struct stat named;
  return ::fstat(STDOUT_FILENO, &output) == 0 && ::stat(path.c_str(), &named) == 0 &&
         output.st_dev == named.st_dev && output.st_ino == named.st_ino;
}

bool FollowLinks(const std::string& path, std::string* target, std::string* error) {
  std::string followed = path;
  // As many links as the system itself follows before it gives up (ELOOP).
  for (int links = 0; links < 40; ++links) {
    struct stat info;
    if (::lstat(followed.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *target = followed;
      return true;
    }
    std::vector<char> link(static_cast<std::size_t>(PATH_MAX) + 1);
    const ssize_t length = ::readlink(followed.c_str(), link.data(), link.size() - 1);
    if (length < 0) {
      *target = followed;
      return true;
    }
    const std::string text(link.data(), static_cast<std::size_t>(length));
    followed = !text.empty() && text[0] == '/' ? text : Parent(followed) + "/" + text;
  }
  *error = CannotWrite(path, ELOOP);
  return false;
}

// One staged output and how far its commit has come.
struct OutputBatch::Output {
  enum class Kind { kFile, kFolder, kInPlace };
  Kind kind = Kind::kFile;
  std::string shown;   // as the caller named it, for messages
  std::string target;  // where it lands, links followed
  std::string temporary;
  std::string bytes;  // in place only
  bool existed = false;
  std::string backup;  // where the replaced file waits during Commit
  bool oldAside = false;
  bool newInPlace = false;
  std::vector<TemporaryName> names;  // the temporary and, for a folder, its files

  ~Output() {
    // Not committed: the temporary goes, whatever it holds.
    if (temporary.empty()) {
      return;
    }
    if (kind == Kind::kFolder) {
      std::error_code ec;
      fs::remove_all(temporary, ec);
    } else if (kind == Kind::kFile) {
      ::unlink(temporary.c_str());
    }
  }
};

OutputBatch::OutputBatch() = default;

OutputBatch::~OutputBatch() = default;

bool OutputBatch::AddFile(const std::string& path, const std::string& bytes, std::string* error) {
  auto output = std::make_unique<Output>();
  output->shown = path;
  if (IsStandardOutput(path)) {
    output->kind = Output::Kind::kInPlace;
    output->target = path;
    output->bytes = bytes;
    outputs_.push_back(std::move(output));
    return true;
  }
  if (!FollowLinks(path, &output->target, error)) {
    return false;
  }
  const std::string& target = output->target;
  if (Name(target).empty() || Name(target) == "." || Name(target) == "..") {
    *error = FormatText("cannot write \"%s\": it names a folder, not a file", path.c_str());
    return false;
  }
  mode_t mode = NewMode(0666);
  struct stat info;
  if (::stat(target.c_str(), &info) == 0) {
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
      output->kind = Output::Kind::kInPlace;
      output->bytes = bytes;
      outputs_.push_back(std::move(output));
      return true;
    }
    if (S_ISDIR(info.st_mode)) {
      *error = FormatText("cannot write \"%s\": it names a folder, not a file", path.c_str());
      return false;
    }
    if (!S_ISREG(info.st_mode)) {
      *error = FormatText(
          "cannot write \"%s\": it is a block device or a socket; only files, character devices and FIFOs "
          "are written",
          path.c_str());
      return false;
    }
    output->existed = true;
    mode = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    *error = CannotWrite(path, errno);
    return false;
  }
  std::string name = HiddenTemplate(target);
  if (name.size() >= static_cast<std::size_t>(PATH_MAX)) {
    *error = CannotWrite(path, ENAMETOOLONG);
    return false;
  }
  int fd = -1;
  {
    // Registered before it exists, so that no signal finds it unregistered.
    const SignalBlock block;
    fd = ::mkstemp(name.data());
    if (fd >= 0) {
      output->names.emplace_back(name, false);
      output->temporary = name;
    }
  }
  if (fd < 0) {
    *error = CannotWrite(path, errno);
    return false;
  }
  if (!WriteNewFile(fd, bytes, mode, path, error)) {
    return false;  // the output's destructor removes the temporary
  }
  outputs_.push_back(std::move(output));
  return true;
}

bool OutputBatch::AddFolder(const std::string& folder,
                            const std::vector<std::pair<std::string, std::string>>& files,
                            std::string* error) {
  std::set<std::string> names;
  for (const auto& file : files) {
    const std::string& name = file.first;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        !names.insert(name).second) {
      *error = FormatText("cannot write \"%s\": \"%s\" is not a file name of its own", folder.c_str(),
                          name.c_str());
      return false;
    }
  }
  auto output = std::make_unique<Output>();
  output->kind = Output::Kind::kFolder;
  output->shown = folder;
  std::string target = folder;
  while (target.size() > 1 && target.back() == '/') {
    target.pop_back();
  }
  output->target = target;
  std::error_code ec;
  const fs::file_status status = fs::status(target, ec);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) {
      *error = FormatText("cannot write the folder \"%s\": a file of that name exists", folder.c_str());
      return false;
    }
    if (!fs::is_empty(target, ec) || ec) {
      *error = FormatText("cannot write the folder \"%s\": it exists and is not empty", folder.c_str());
      return false;
    }
    output->existed = true;
  }
  std::string temporary = HiddenTemplate(target);
  bool made = false;
  {
    const SignalBlock block;
    made = ::mkdtemp(temporary.data()) != nullptr;
    if (made) {
      output->names.emplace_back(temporary, true);
      output->temporary = temporary;
    }
  }
  if (!made) {
    *error = FormatText("cannot write the folder \"%s\": %s", folder.c_str(), ErrorText(errno).c_str());
    return false;
  }
  if (::chmod(temporary.c_str(), NewMode(0777)) != 0) {
    *error = FormatText("cannot write the folder \"%s\": %s", folder.c_str(), ErrorText(errno).c_str());
    return false;
  }
  const mode_t fileMode = NewMode(0666);
  for (const auto& file : files) {
    const std::string path = temporary + "/" + file.first;
    const std::string shown = (fs::path(folder) / file.first).string();
    int fd = -1;
    {
      const SignalBlock block;
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        output->names.emplace_back(path, false);
      }
    }
    if (fd < 0) {
      *error = CannotWrite(shown, errno);
      return false;
    }
    if (!WriteNewFile(fd, file.second, fileMode, shown, error)) {
      return false;
    }
  }
  outputs_.push_back(std::move(output));
  return true;
}

bool OutputBatch::Commit(std::string* error) {
  if (committed_) {
    *error = "the outputs are written already";
    return false;
  }
  // What is written in place cannot be taken back: it comes before any
  // rename, so that a failure there leaves every named file as it was.
  for (const auto& output : outputs_) {
    if (output->kind == Output::Kind::kInPlace &&
        !WriteInPlace(output->target, output->shown, output->bytes, error)) {
      return false;
    }
  }
  const SignalBlock block;
  // Puts every output moved so far back as it was, the last first.
  const auto TakeBack = [this] {
    for (auto it = outputs_.rbegin(); it != outputs_.rend(); ++it) {
      Output& output = **it;
      if (output.newInPlace) {
        // Back to its temporary name, which its destructor removes.
        std::rename(output.target.c_str(), output.temporary.c_str());
        output.newInPlace = false;
      }
      if (output.oldAside) {
        std::rename(output.backup.c_str(), output.target.c_str());
        output.oldAside = false;
      }
    }
  };
  for (const auto& output : outputs_) {
    if (output->kind == Output::Kind::kInPlace) {
      continue;
    }
    if (output->existed) {
      // A placeholder reserves the hidden name; the rename then replaces it.
      std::string backup = HiddenTemplate(output->target);
      bool reserved;
      if (output->kind == Output::Kind::kFolder) {
        reserved = ::mkdtemp(backup.data()) != nullptr;
      } else {
        const int fd = ::mkstemp(backup.data());
        reserved = fd >= 0 && ::close(fd) == 0;
      }
      if (!reserved || std::rename(output->target.c_str(), backup.c_str()) != 0) {
        const int saved = errno;
        if (reserved) {
          ::remove(backup.c_str());
        }
        *error = output->kind == Output::Kind::kFolder
                     ? FormatText("cannot write the folder \"%s\": %s", output->shown.c_str(),
                                  ErrorText(saved).c_str())
                     : CannotWrite(output->shown, saved);
        TakeBack();
        return false;
      }
      output->backup = backup;
      output->oldAside = true;
    }
    if (std::rename(output->temporary.c_str(), output->target.c_str()) != 0) {
      const int saved = errno;
      *error = output->kind == Output::Kind::kFolder
                   ? FormatText("cannot write the folder \"%s\": %s", output->shown.c_str(),
                                ErrorText(saved).c_str())
                   : CannotWrite(output->shown, saved);
      TakeBack();
      return false;
    }
    output->newInPlace = true;
  }
  // Every output has its name: the old files go, and no temporary is left.
  for (const auto& output : outputs_) {
    if (output->oldAside) {
      if (output->kind == Output::Kind::kFolder) {
        ::rmdir(output->backup.c_str());
      } else {
        ::unlink(output->backup.c_str());
      }
    }
    output->names.clear();
    output->temporary.clear();
  }
  committed_ = true;
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
  OutputBatch batch;
  return batch.AddFile(path, bytes, error) && batch.Commit(error);
}

bool WriteFolderAtomically(const std::string& folder,
                           const std::vector<std::pair<std::string, std::string>>& files,
                           std::string* error) {
  OutputBatch batch;
  return batch.AddFolder(folder, files, error) && batch.Commit(error);
}

}  // namespace mpr::series
