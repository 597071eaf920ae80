// A private folder (mode 0700) for files a reading holds for a while, such
// as the instances retrieved from a DICOMweb server, removed with what it
// holds on every way out: when the object goes, and on SIGINT, SIGTERM or
// SIGHUP, after which the signal's earlier action (a caller's own clean-up,
// or the default) runs as it would have. A signal the program ignores stays
// ignored; of folders that exist at once, the first four are removed on a
// signal (one reading makes one).
#pragma once

#include <cstddef>
#include <string>

namespace mpr::series {

class TemporaryFolder {
 public:
  TemporaryFolder() = default;
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  // Makes the folder in the system's temporary folder. False with a reason.
  bool Create(std::string* error);
  // The path of the next file, which the folder's removal takes along
  // whether or not it was ever written.
  std::string NextFile();
  const std::string& path() const { return path_; }
  // Removes the files named so far and the folder.
  void Remove();

 private:
  std::string path_;
  std::size_t files_ = 0;
  int slot_ = -1;  // its place among the folders a signal removes
};

}  // namespace mpr::series
