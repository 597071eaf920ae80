#include <mpr/series/Folder.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <mpr/series/Text.h>

namespace mpr::series {

bool ListFolder(const std::string& folder, std::vector<std::string>* files, std::string* error) {
  namespace fs = std::filesystem;
  const fs::path path(folder);
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) {
    *error = FormatText("the folder %s does not exist", folder.c_str());
    return false;
  }
  if (!fs::is_directory(status)) {
    *error = FormatText("%s is not a folder", folder.c_str());
    return false;
  }
  fs::directory_iterator it(path, ec);
  if (ec) {
    *error = FormatText("cannot read the folder %s: %s", folder.c_str(), ec.message().c_str());
    return false;
  }
  std::vector<fs::path> found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    if (it->is_regular_file(entry_ec)) {
      found.push_back(it->path());
    }
  }
  if (ec) {
    *error = FormatText("cannot read the folder %s: %s", folder.c_str(), ec.message().c_str());
    return false;
  }
  std::sort(found.begin(), found.end());
  files->clear();
  for (const fs::path& file : found) {
    files->push_back(file.string());
  }
  return true;
}

}  // namespace mpr::series
