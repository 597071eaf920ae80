// Where the DICOM readers take a file's bytes from: a file on disk, or the
// bytes of one held in memory (a download, a fuzzer's input). Internal to
// the series library.
#pragma once

#include <gdcmReader.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace mpr::series::detail {

struct DicomSource {
  std::string path;                    // the file, when bytes is null
  const std::string* bytes = nullptr;  // else the file's bytes (borrowed)
  std::string name;                    // the file's name in messages

  static DicomSource File(const std::string& path) {
    DicomSource source;
    source.path = path;
    source.name = std::filesystem::path(path).filename().string();
    return source;
  }

  static DicomSource Memory(const std::string& bytes, const std::string& name) {
    DicomSource source;
    source.bytes = &bytes;
    source.name = name;
    return source;
  }

  // A stream over the bytes; null when the file cannot be opened.
  std::unique_ptr<std::istream> Open() const {
    if (bytes != nullptr) {
      return std::make_unique<std::istringstream>(*bytes, std::ios::binary);
    }
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*file) {
      return nullptr;
    }
    return file;
  }

  // The byte count, or false when it cannot be had.
  bool Size(std::uint64_t* size) const {
    if (bytes != nullptr) {
      *size = bytes->size();
      return true;
    }
    std::error_code ec;
    const std::uintmax_t length = std::filesystem::file_size(path, ec);
    *size = length;
    return !ec;
  }

  // Points reader at the bytes; *stream keeps the stream it reads from,
  // which must outlive the reading.
  void Attach(gdcm::Reader* reader, std::unique_ptr<std::istream>* stream) const {
    if (bytes == nullptr) {
      reader->SetFileName(path.c_str());
      return;
    }
    *stream = Open();
    reader->SetStream(**stream);
  }
};

}  // namespace mpr::series::detail
