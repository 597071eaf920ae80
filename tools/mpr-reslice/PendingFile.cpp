/*
 * Writes an output through a temporary beside its target and renames it into place, or writes
 * directly to standard output, a character device or a FIFO. The calls go Open, Close, Commit;
 * Discard ends the work early and is also run by the destructor and by a new Open. A temporary
 * stays registered in a global slot table from its creation until its rename or removal, so that
 * the handler set by InstallSignalCleanup can delete it when a signal ends the program.
 */
#include "PendingFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <vector>

#include <mpr/series/Text.h>

#include "Messages.h"

namespace mprtool {

using mpr::series::FormatText;

namespace {

// The temporaries a signal handler removes. Only async-signal-safe work
// happens on them in the handler: reading the flags and unlink().
constexpr int kMaxTemporaries = 8;
// Fixed storage, since a handler must not allocate or read a string that is being changed. A path
// counts only while its flag in g_abActive is 1.
char g_aacTemporary[kMaxTemporaries][PATH_MAX];
volatile std::sig_atomic_t g_abActive[kMaxTemporaries];

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Blocks the cleaned signals while a temporary is created or dropped, so that
// a file never exists unregistered nor is registered after its removal.
class CSignalBlock {
 public:
  CSignalBlock() {
    sigset_t block;
    sigemptyset(&block);
    for (int nSignal : kCleanedSignals) {
      sigaddset(&block, nSignal);
    }
    pthread_sigmask(SIG_BLOCK, &block, &m_previous);
  }
  // Restores the saved mask rather than unblocking, so a caller that already had these signals
  // blocked keeps them so. A signal held back meanwhile can be delivered now.
  ~CSignalBlock() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
  CSignalBlock(const CSignalBlock&) = delete;
  CSignalBlock& operator=(const CSignalBlock&) = delete;

 private:
  sigset_t m_previous;
};

// The signal raised at the end is blocked while its own handler runs, so it stays pending until
// the return and then ends the program by the default action.
void OnTerminatingSignal(int nSignal) {
  for (int i = 0; i < kMaxTemporaries; ++i) {
    if (g_abActive[i] != 0) {
      ::unlink(g_aacTemporary[i]);
    }
  }
  // Ends the program as the signal would have, for the parent to see.
  ::signal(nSignal, SIG_DFL);
  ::raise(nSignal);
}

// Keeps the slash, so that Folder and Name together give the path again: "out/a.png" splits into
// "out/" and "a.png". For "out/" the name is empty, which Open refuses.
std::string Folder(const std::string& strPath) {
  const std::size_t nSlash = strPath.find_last_of('/');
  return nSlash == std::string::npos ? std::string() : strPath.substr(0, nSlash + 1);
}

std::string Name(const std::string& strPath) {
  const std::size_t nSlash = strPath.find_last_of('/');
  return nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
}

}  // namespace

// Ignoring SIGXFSZ turns a write past the file size limit into an ordinary error that can be
// reported, instead of the end of the program.
void InstallSignalCleanup() {
  struct sigaction action = {};
  action.sa_handler = OnTerminatingSignal;
  sigemptyset(&action.sa_mask);
  for (int nSignal : kCleanedSignals) {
    sigaction(nSignal, &action, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

// Comparing device and inode also recognises "/dev/stdout" and the very file that output was
// redirected to, which is then written through stdout and not replaced.
bool IsStandardOutput(const std::string& strPath) {
  if (strPath == "-") {
    return true;
  }
  struct stat output;
  struct stat named;
  return ::fstat(STDOUT_FILENO, &output) == 0 && ::stat(strPath.c_str(), &named) == 0 &&
         output.st_dev == named.st_dev && output.st_ino == named.st_ino;
}

// Links are resolved here because rename() would replace the link itself, not the file it points
// to.
bool FollowLinks(const std::string& strPath, std::string* pTarget, std::string* pError) {
  std::string strTarget = strPath;
  // As many links as the system itself follows before it gives up (ELOOP).
  for (int nLinks = 0; nLinks < 40; ++nLinks) {
    struct stat info;
    // A path that does not exist ends the walk too, so a dangling link yields the file to be
    // created.
    if (::lstat(strTarget.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *pTarget = strTarget;
      return true;
    }
    std::vector<char> vecLink(static_cast<std::size_t>(PATH_MAX) + 1);
    const ssize_t nLength = ::readlink(strTarget.c_str(), vecLink.data(), vecLink.size() - 1);
    if (nLength < 0) {
      *pTarget = strTarget;
      return true;
    }
    const std::string strLink(vecLink.data(), static_cast<std::size_t>(nLength));
    // A relative link counts from the link's own folder: "out/a.png" pointing to "b.png" gives
    // "out/b.png".
    strTarget = !strLink.empty() && strLink[0] == '/' ? strLink : Folder(strTarget) + strLink;
  }
  *pError = FormatText("cannot write \"%s\": %s", strPath.c_str(), ErrorText(ELOOP).c_str());
  return false;
}

CPendingFile::~CPendingFile() { Discard(); }

void CPendingFile::Discard() {
  if (m_pFile != nullptr) {
    // stdout belongs to the whole program, so it is flushed but not closed.
    if (m_nKind == KIND_STANDARD_OUTPUT) {
      std::fflush(m_pFile);
    } else {
      std::fclose(m_pFile);
    }
    m_pFile = nullptr;
  }
  if (!m_bCommitted && !m_strTemporary.empty()) {
    // The slot is freed together with the removal, so the handler cannot unlink this name later,
    // when another file may have it.
    const CSignalBlock block;
    ::unlink(m_strTemporary.c_str());
    if (m_nSlot >= 0) {
      g_abActive[m_nSlot] = 0;
    }
  }
  m_nSlot = -1;
  m_strTemporary.clear();
}

bool CPendingFile::Open(const std::string& strFinal, std::string* pError) {
  // Drops what an earlier Open left and resets m_nSlot to -1, which the slot search below needs.
  Discard();
  m_bCommitted = false;
  m_strFinal = strFinal;
  if (IsStandardOutput(strFinal)) {
    m_nKind = KIND_STANDARD_OUTPUT;
    m_strTarget = strFinal;
    m_pFile = stdout;
    return true;
  }
  if (!FollowLinks(strFinal, &m_strTarget, pError)) {
    return false;
  }
  if (Name(m_strTarget).empty()) {
    *pError = FormatText("cannot write \"%s\": it names a folder, not a file", strFinal.c_str());
    return false;
  }
  struct stat info;
  if (::lstat(m_strTarget.c_str(), &info) == 0) {
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
      m_nKind = KIND_IN_PLACE;
      // O_NOCTTY keeps a terminal from becoming the controlling one. Opening a FIFO waits here
      // until it has a reader.
      const int nFd = ::open(m_strTarget.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      m_pFile = nFd >= 0 ? ::fdopen(nFd, "wb") : nullptr;
      if (m_pFile == nullptr) {
        *pError = FormatText("cannot write \"%s\": %s", strFinal.c_str(), ErrorText(errno).c_str());
        if (nFd >= 0) {
          ::close(nFd);
        }
        return false;
      }
      return true;
    }
    if (S_ISDIR(info.st_mode)) {
      *pError = FormatText("cannot write \"%s\": it names a folder, not a file", strFinal.c_str());
      return false;
    }
    if (!S_ISREG(info.st_mode)) {
      *pError = FormatText(
          "cannot write \"%s\": it is a block device or a socket; only files, character devices and FIFOs "
          "are written",
          strFinal.c_str());
      return false;
    }
  } else if (errno != ENOENT) {
    *pError = FormatText("cannot write \"%s\": %s", strFinal.c_str(), ErrorText(errno).c_str());
    return false;
  }
  m_nKind = KIND_REPLACED;
  // Beside the final file, so that the rename stays within one file system;
  // hidden, so that a listing during the run does not show it.
  const std::string strTemplate = Folder(m_strTarget) + "." + Name(m_strTarget) + ".XXXXXX";
  // Leaves room for the terminating null in a slot of PATH_MAX bytes, which the memcpy below
  // relies on.
  if (strTemplate.size() >= static_cast<std::size_t>(PATH_MAX)) {
    *pError = FormatText("cannot write \"%s\": %s", strFinal.c_str(), ErrorText(ENAMETOOLONG).c_str());
    return false;
  }
  std::vector<char> vecName(strTemplate.begin(), strTemplate.end());
  vecName.push_back('\0');
  int nFd = -1;
  {
    const CSignalBlock block;
    for (int i = 0; i < kMaxTemporaries && m_nSlot < 0; ++i) {
      if (g_abActive[i] == 0) {
        m_nSlot = i;
      }
    }
    if (m_nSlot < 0) {
      *pError = FormatText("cannot write \"%s\": too many files open at once", strFinal.c_str());
      return false;
    }
    nFd = ::mkstemp(vecName.data());
    if (nFd >= 0) {
      // The path is copied before the flag is set, so the handler does not see half a name.
      std::memcpy(g_aacTemporary[m_nSlot], vecName.data(), vecName.size());
      g_abActive[m_nSlot] = 1;
      m_strTemporary = vecName.data();
    }
  }
  if (nFd < 0) {
    *pError = FormatText("cannot write \"%s\": %s", strFinal.c_str(), ErrorText(errno).c_str());
    m_nSlot = -1;
    return false;
  }
  m_pFile = ::fdopen(nFd, "wb");
  if (m_pFile == nullptr) {
    *pError = FormatText("cannot write \"%s\": %s", strFinal.c_str(), ErrorText(errno).c_str());
    ::close(nFd);
    Discard();
    return false;
  }
  return true;
}

bool CPendingFile::Close(std::string* pError) {
  if (m_pFile == nullptr) {
    *pError = FormatText("cannot write \"%s\": not open", m_strFinal.c_str());
    return false;
  }
  if (m_nKind == KIND_STANDARD_OUTPUT) {
    // ferror() also catches a write that failed before this flush.
    const bool bFlushed = std::fflush(m_pFile) == 0 && !std::ferror(m_pFile);
    const int nErrno = errno;
    m_pFile = nullptr;
    if (!bFlushed) {
      *pError = FormatText("cannot write to standard output: %s", ErrorText(nErrno).c_str());
      return false;
    }
    return true;
  }
  // The first failure names the cause.
  bool bFailed = false;
  int nErrno = 0;
  const auto Check = [&](bool bDone) {
    if (!bDone && !bFailed) {
      bFailed = true;
      nErrno = errno;
    }
  };
  Check(std::fflush(m_pFile) == 0);
  if (m_nKind == KIND_REPLACED && !bFailed) {
    // mkstemp makes the file private; the result should look like any file
    // the user creates.
    const mode_t nMask = ::umask(0);
    ::umask(nMask);
    // umask() can only be read by setting it, so it is put back at once. With a mask of 022 the
    // mode becomes 0666 & ~022 = 0644.
    Check(::fchmod(::fileno(m_pFile), 0666 & ~nMask) == 0);
    // The data is sent to the disk before Commit renames the file, so that a crash does not leave
    // the final name on incomplete contents.
    Check(::fsync(::fileno(m_pFile)) == 0);
  }
  Check(std::fclose(m_pFile) == 0);
  m_pFile = nullptr;
  if (bFailed) {
    *pError = FormatText("cannot write \"%s\": %s", m_strFinal.c_str(), ErrorText(nErrno).c_str());
    Discard();
    return false;
  }
  return true;
}

bool CPendingFile::Commit(std::string* pError) {
  if (m_pFile != nullptr) {
    *pError = FormatText("cannot write \"%s\": not closed", m_strFinal.c_str());
    return false;
  }
  if (m_nKind != KIND_REPLACED) {
    return true;
  }
  if (m_strTemporary.empty()) {
    *pError = FormatText("cannot write \"%s\": not closed", m_strFinal.c_str());
    return false;
  }
  // rename() replaces an existing target in one step, so a reader finds either the old file or the
  // whole new one.
  if (std::rename(m_strTemporary.c_str(), m_strTarget.c_str()) != 0) {
    *pError = FormatText("cannot write \"%s\": %s", m_strFinal.c_str(), ErrorText(errno).c_str());
    Discard();
    return false;
  }
  {
    const CSignalBlock block;
    // From here on Discard leaves the file alone and only Withdraw can remove it.
    m_bCommitted = true;
    if (m_nSlot >= 0) {
      g_abActive[m_nSlot] = 0;
    }
  }
  m_nSlot = -1;
  m_strTemporary.clear();
  return true;
}

// Removes the new file without restoring one that the rename replaced. Commit does not set
// m_bCommitted for outputs written in place, so for them this does nothing.
void CPendingFile::Withdraw() {
  if (m_bCommitted && m_nKind == KIND_REPLACED) {
    ::unlink(m_strTarget.c_str());
    m_bCommitted = false;
  }
}

}  // namespace mprtool
