#include <mpr/series/OutputFile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include <mpr/series/Text.h>

namespace mpr::series {
namespace {

namespace fs = std::filesystem;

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
    *error = FormatText("cannot write \"%s\": %s", shown.c_str(), std::strerror(ok ? errno : saved));
    return false;
  }
  return true;
}

std::string Parent(const fs::path& path) {
  const fs::path parent = path.parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

bool WriteInPlace(const std::string& path, const std::string& bytes, std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = FormatText("cannot write \"%s\": %s", path.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = WriteAll(fd, bytes);
  int saved = errno;
  // Devices and pipes may not sync; that is no failure of the data.
  if (ok && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    ok = false;
    saved = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    *error = FormatText("cannot write \"%s\": %s", path.c_str(), std::strerror(saved));
  }
  return ok;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
  std::error_code ec;
  fs::path target(path);
  if (target.filename().empty()) {
    *error = FormatText("cannot write \"%s\": it names a folder, not a file", path.c_str());
    return false;
  }
  const fs::file_status link = fs::symlink_status(target, ec);
  if (fs::is_symlink(link)) {
    // Replacing the link by a file would cut it; the file it names is the
    // one to replace.
    const fs::path resolved = fs::canonical(target, ec);
    if (ec) {
      *error = FormatText("cannot write \"%s\": it is a link to nothing", path.c_str());
      return false;
    }
    target = resolved;
  }
  const fs::file_status status = fs::status(target, ec);
  if (fs::is_directory(status)) {
    *error = FormatText("cannot write \"%s\": it is a folder", path.c_str());
    return false;
  }
  mode_t mode = NewMode(0666);
  if (fs::exists(status)) {
    if (!fs::is_regular_file(status)) {
      return WriteInPlace(target.string(), bytes, error);
    }
    struct stat old;
    if (::stat(target.c_str(), &old) == 0) {
      mode = old.st_mode & 07777;
    }
  }
  // Beside the target, so that the rename stays on one file system; hidden,
  // so that a listing during the run does not show it.
  std::string name = Parent(target) + "/." + target.filename().string() + ".XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    *error = FormatText("cannot write \"%s\": %s", path.c_str(), std::strerror(errno));
    return false;
  }
  if (!WriteNewFile(fd, bytes, mode, path, error)) {
    ::unlink(name.c_str());
    return false;
  }
  if (std::rename(name.c_str(), target.c_str()) != 0) {
    *error = FormatText("cannot write \"%s\": %s", path.c_str(), std::strerror(errno));
    ::unlink(name.c_str());
    return false;
  }
  return true;
}

bool WriteFolderAtomically(const std::string& folder,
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
  std::error_code ec;
  fs::path target = fs::path(folder);
  if (target.filename().empty()) {
    target = target.parent_path();
  }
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
  }
  std::string temporary = Parent(target) + "/." + target.filename().string() + ".XXXXXX";
  if (::mkdtemp(temporary.data()) == nullptr) {
    *error = FormatText("cannot write the folder \"%s\": %s", folder.c_str(), std::strerror(errno));
    return false;
  }
  const mode_t file_mode = NewMode(0666);
  bool ok = ::chmod(temporary.c_str(), NewMode(0777)) == 0;
  if (!ok) {
    *error = FormatText("cannot write the folder \"%s\": %s", folder.c_str(), std::strerror(errno));
  }
  for (std::size_t i = 0; ok && i < files.size(); ++i) {
    const std::string path = temporary + "/" + files[i].first;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const std::string shown = (fs::path(folder) / files[i].first).string();
    if (fd < 0) {
      *error = FormatText("cannot write \"%s\": %s", shown.c_str(), std::strerror(errno));
      ok = false;
    } else {
      ok = WriteNewFile(fd, files[i].second, file_mode, shown, error);
    }
  }
  if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
    *error = FormatText("cannot write the folder \"%s\": %s", folder.c_str(), std::strerror(errno));
    ok = false;
  }
  if (!ok) {
    fs::remove_all(temporary, ec);
  }
  return ok;
}

}  // namespace mpr::series
