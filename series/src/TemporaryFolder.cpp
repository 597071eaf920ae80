/*
 * Makes a private folder, names files in it and removes both, from ordinary code or from a signal
 * handler. Create makes the folder and copies its path into a free slot of the global arrays,
 * NextFile raises the slot's file count, and OnSignal rebuilds the file names from these two
 * alone. The handlers go in with the first slot taken and come out when the last is given up.
 * Slots change only with the cleaned signals blocked or inside the handler.
 */
#include "TemporaryFolder.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <mpr/series/Text.h>

namespace mpr::series {
namespace {

// What a signal handler removes. Only async-signal-safe work happens on it
// there: reading plain memory, unlink() and rmdir().
constexpr int kMaxFolders = 4;
char g_folders[kMaxFolders][PATH_MAX];
volatile std::sig_atomic_t g_fileCounts[kMaxFolders];
volatile std::sig_atomic_t g_active[kMaxFolders];

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof(kCleanedSignals) / sizeof(kCleanedSignals[0]);
struct sigaction g_previous[kSignalCount];
bool g_installed[kSignalCount];
int g_users = 0;

// Guards the choice of a slot and g_users between threads. The handler does not take it, so a
// signal that arrives while it is held cannot deadlock here.
std::mutex& SlotMutex() {
  static std::mutex mutex;
  return mutex;
}

// "folder/instance-000012.dcm" into out, without the formatting functions
// a signal handler may not call.
void FileName(const char* folder, long index, char* out, std::size_t size) {
  static const char kStem[] = "/instance-";
  std::size_t at = 0;
  for (const char* p = folder; *p != '\0' && at + 1 < size; ++p) {
    out[at++] = *p;
  }
  for (const char* p = kStem; *p != '\0' && at + 1 < size; ++p) {
    out[at++] = *p;
  }
  // Digits come out lowest first and are padded to six: 12 gives 2, 1, 0, 0, 0, 0, read backwards
  // as 000012. A larger index takes more digits.
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + index % 10);
    index /= 10;
  } while (index > 0 || count < 6);
  while (count > 0 && at + 1 < size) {
    out[at++] = digits[--count];
  }
  for (const char* p = ".dcm"; *p != '\0' && at + 1 < size; ++p) {
    out[at++] = *p;
  }
  out[at] = '\0';
}

void RemoveSlot(int slot) {
  char name[PATH_MAX + 32];
  for (long i = 0; i < g_fileCounts[slot]; ++i) {
    FileName(g_folders[slot], i, name, sizeof(name));
    ::unlink(name);
  }
  ::rmdir(g_folders[slot]);
}

void OnSignal(int number) {
  for (int slot = 0; slot < kMaxFolders; ++slot) {
    if (g_active[slot] != 0) {
      RemoveSlot(slot);
      g_active[slot] = 0;
    }
  }
  // The signal being handled stays blocked until this handler returns, so the raise below is left
  // pending and then meets the earlier action put back here.
  for (int i = 0; i < kSignalCount; ++i) {
    if (kCleanedSignals[i] == number) {
      ::sigaction(number, &g_previous[i], nullptr);
    }
  }
  ::raise(number);
}

// Blocks the cleaned signals while a slot changes, so that the handler never
// sees one half made.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t block;
    sigemptyset(&block);
    for (const int number : kCleanedSignals) {
      sigaddset(&block, number);
    }
    pthread_sigmask(SIG_BLOCK, &block, &previous_);
  }
  ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t previous_;
};

// The handler is there while a folder is; a signal the program ignores
// (nohup, say) stays ignored.
void InstallHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction current = {};
    g_installed[i] = ::sigaction(kCleanedSignals[i], nullptr, &current) == 0 &&
                     current.sa_handler != SIG_IGN &&
                     ::sigaction(kCleanedSignals[i], &action, &g_previous[i]) == 0;
  }
}

void RestoreHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (g_installed[i]) {
      ::sigaction(kCleanedSignals[i], &g_previous[i], nullptr);
      g_installed[i] = false;
    }
  }
}

}  // namespace

TemporaryFolder::~TemporaryFolder() { Remove(); }

bool TemporaryFolder::Create(std::string* error) {
  std::error_code ec;
  std::string base = std::filesystem::temp_directory_path(ec).string();
  if (ec || base.empty()) {
    base = "/tmp";
  }
  std::string pattern = base + "/mpr-dicomweb-XXXXXX";
  // The stem, six digits and .dcm add 20 characters; the margin of 32 leaves room for them and
  // keeps the path within its slot of PATH_MAX bytes.
  if (pattern.size() + 32 >= PATH_MAX) {
    *error = "the temporary folder's name is too long: " + base;
    return false;
  }
  // mkdtemp makes it 0700: the retrieved images are the patient's.
  if (::mkdtemp(pattern.data()) == nullptr) {
    *error = FormatText("cannot make a temporary folder in %s: %s", base.c_str(), ErrorText(errno).c_str());
    return false;
  }
  path_ = pattern;
  files_ = 0;
  const std::lock_guard<std::mutex> lock(SlotMutex());
  const SignalBlock block;
  // With all slots taken this loop changes nothing: Create still succeeds, but the folder is then
  // removed only by Remove, not on a signal.
  for (int slot = 0; slot < kMaxFolders; ++slot) {
    if (g_active[slot] == 0) {
      std::memcpy(g_folders[slot], path_.c_str(), path_.size() + 1);
      g_fileCounts[slot] = 0;
      g_active[slot] = 1;
      slot_ = slot;
      if (g_users++ == 0) {
        InstallHandlers();
      }
      break;
    }
  }
  return true;
}

std::string TemporaryFolder::NextFile() {
  char name[PATH_MAX + 32];
  FileName(path_.c_str(), static_cast<long>(files_), name, sizeof(name));
  // Counted before the caller gets the name, so the file is covered from the moment it is created;
  // unlink on one never written just fails.
  ++files_;
  if (slot_ >= 0) {
    const SignalBlock block;
    g_fileCounts[slot_] = static_cast<std::sig_atomic_t>(files_);
  }
  return name;
}

void TemporaryFolder::Remove() {
  if (path_.empty()) {
    return;
  }
  char name[PATH_MAX + 32];
  for (std::size_t i = 0; i < files_; ++i) {
    FileName(path_.c_str(), static_cast<long>(i), name, sizeof(name));
    ::unlink(name);
  }
  ::rmdir(path_.c_str());
  // The slot stays active until the removal above is done, so a signal midway still finishes it.
  if (slot_ >= 0) {
    const std::lock_guard<std::mutex> lock(SlotMutex());
    const SignalBlock block;
    g_active[slot_] = 0;
    slot_ = -1;
    if (--g_users == 0) {
      RestoreHandlers();
    }
  }
  // An empty path makes a later call, such as the destructor's, return at once.
  path_.clear();
  files_ = 0;
}

}  // namespace mpr::series
