// An output file that appears only when it is complete: written under a
// temporary name beside its final place and renamed there on Commit, so that
// a failed run leaves neither a partial file nor the temporary one. What
// cannot be replaced by a rename (standard output, a character device, a
// FIFO) is written in place instead.
#pragma once

#include <cstdio>
#include <string>

namespace mprtool {

class CPendingFile {
 public:
  enum EKind {
    KIND_REPLACED,         // a regular file or a new one: temporary, then rename
    KIND_IN_PLACE,         // an existing character device or FIFO
    KIND_STANDARD_OUTPUT,  // "-", or a name for the tool's own standard output
  };

  CPendingFile() = default;
  // Removes the temporary file unless Commit has renamed it.
  ~CPendingFile();

  // One owner of the temporary file: a copy would remove it twice.
  CPendingFile(const CPendingFile&) = delete;
  CPendingFile& operator=(const CPendingFile&) = delete;

  // Prepares writing strFinal: a symbolic link is followed to the file it
  // names (which need not exist yet), and that file is replaced (a regular
  // file, or none), or written in place (a character device, a FIFO: the
  // open waits for a reader). Returns false with the reason in *pError for a
  // folder, a block device or a socket, a loop of links, or what the system
  // refuses (no folder, no permission...).
  bool Open(const std::string& strFinal, std::string* pError);

  EKind Kind() const { return m_nKind; }

  // The open stream; valid between Open and Close.
  std::FILE* Stream() const { return m_pFile; }

  // Flushes and closes the file (standard output is only flushed), giving a
  // temporary file the permissions a new file gets; false with the reason
  // when the data did not reach their place.
  bool Close(std::string* pError);

  // Renames the closed temporary file to its final name, replacing what was
  // there; nothing to do for a file written in place. False with the reason
  // when the rename fails.
  bool Commit(std::string* pError);

  // Deletes the final file again after Commit (another output failed).
  void Withdraw();

 private:
  void Discard();

  EKind m_nKind = KIND_REPLACED;
  std::string m_strFinal;   // as the user named it, for messages
  std::string m_strTarget;  // where it lands, links followed
  std::string m_strTemporary;
  int m_nSlot = -1;  // its place among the temporaries removed on a signal
  std::FILE* m_pFile = nullptr;
  bool m_bCommitted = false;
};

// Makes SIGINT, SIGTERM and SIGHUP remove every temporary file still open
// before they end the program as they would have, and ignores SIGXFSZ, so
// that a file size limit fails the write (EFBIG) rather than killing the
// program with its temporary left behind. Call once, early in main.
void InstallSignalCleanup();

// True for "-", and for a path naming the file, pipe or terminal that is the
// program's standard output (/dev/stdout, /proc/self/fd/1...).
bool IsStandardOutput(const std::string& strPath);

// The path a write to strPath reaches: symbolic links followed, the last of
// them even when what it names does not exist yet. False with the reason
// for a loop of links.
bool FollowLinks(const std::string& strPath, std::string* pTarget, std::string* pError);

}  // namespace mprtool
