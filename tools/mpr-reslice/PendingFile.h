// An output file that appears only when it is complete: written under a
// temporary name beside its final place and renamed there on Commit, so that
// a failed run leaves neither a partial file nor the temporary one.
#pragma once

#include <cstdio>
#include <string>

namespace mprtool {

class CPendingFile {
 public:
  CPendingFile() = default;
  // Removes the temporary file unless Commit has renamed it.
  ~CPendingFile();

  // One owner of the temporary file: a copy would remove it twice.
  CPendingFile(const CPendingFile&) = delete;
  CPendingFile& operator=(const CPendingFile&) = delete;

  // Creates the temporary file for strFinal, open for binary writing.
  // Returns false with the reason in *pError (no folder, no permission...).
  bool Open(const std::string& strFinal, std::string* pError);

  // The open stream; valid between Open and Close.
  std::FILE* Stream() const { return m_pFile; }

  // Flushes and closes the temporary file, giving it the permissions a new
  // file gets; false with the reason when the data did not reach the disk.
  bool Close(std::string* pError);

  // Renames the closed temporary file to its final name, replacing what was
  // there. False with the reason when the rename fails.
  bool Commit(std::string* pError);

  // Deletes the final file again after Commit (another output failed).
  void Withdraw();

 private:
  void Discard();

  std::string m_strFinal;
  std::string m_strTemporary;
  std::FILE* m_pFile = nullptr;
  bool m_bCommitted = false;
};

}  // namespace mprtool
