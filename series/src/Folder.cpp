/*
 * Lists the regular files of a folder, optionally with those of its subfolders, as sorted path
 * strings. ListFolder checks the path, picks a flat or recursive iterator and passes it to
 * Collect, which gathers the paths. The caller's list is replaced only on success.
 */
#include <mpr/series/Folder.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <mpr/series/Text.h>

namespace mpr::series {

namespace {

template <class Iterator>
bool Collect(Iterator it, const std::string& folder, std::vector<std::filesystem::path>* found,
             std::string* error) {
  std::error_code ec;
  for (; it != Iterator(); it.increment(ec)) {
    // Separate from ec, so an entry whose type cannot be told is passed over without failing the
    // listing.
    std::error_code entryEc;
    if (it->is_regular_file(entryEc)) {
      found->push_back(it->path());
    }
  }
  // A failed increment turns the iterator into the end one, so the loop just stops; only ec tells
  // that from a finished listing.
  if (ec) {
    *error = FormatText("cannot read the folder %s: %s", folder.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

}  // namespace

bool ListFolder(const std::string& folder, std::vector<std::string>* files, std::string* error,
                bool recursive) {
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
  std::vector<fs::path> found;
  if (recursive) {
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
    if (ec || !Collect(std::move(it), folder, &found, error)) {
      // With ec clear, Collect failed and has already set the reason.
      if (ec) {
        *error = FormatText("cannot read the folder %s: %s", folder.c_str(), ec.message().c_str());
      }
      return false;
    }
  } else {
    fs::directory_iterator it(path, ec);
    if (ec || !Collect(std::move(it), folder, &found, error)) {
      if (ec) {
        *error = FormatText("cannot read the folder %s: %s", folder.c_str(), ec.message().c_str());
      }
      return false;
    }
  }
  // Iteration order is unspecified. Paths compare by component, as text: 10.dcm precedes 2.dcm,
  // and a/2.dcm precedes a-b/1.dcm.
  std::sort(found.begin(), found.end());
  files->clear();
  for (const fs::path& file : found) {
    files->push_back(file.string());
  }
  return true;
}

}  // namespace mpr::series
