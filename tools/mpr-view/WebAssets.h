// The page's files, compiled into the program from web/ (see
// EmbedAssets.cmake), so that the server reads no file when it answers.
#pragma once

#include <cstddef>
#include <string>

namespace mprview {

struct WebAsset {
  const char* path;           // as requested, "/index.html"
  const char* contentType;    // with its charset
  const unsigned char* data;  // size bytes (one more, a 0, follows)
  std::size_t size;
};

// The asset a GET of this path serves ("/" is "/index.html"), or null.
const WebAsset* FindWebAsset(const std::string& path);

}  // namespace mprview
