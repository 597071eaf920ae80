/*
 * Turns the file IDs in a DICOMDIR's records into paths below the folder it lies in.
 * ReadDicomDirectory gets the raw IDs either directly from ReadFileIds or through ReadApart, which
 * runs ReadFileIds in a forked child and takes the list back over a pipe. Both ways hand over IDs
 * as the records write them, less their padding. The checks that keep a path below the folder, and
 * the dropping of duplicates, come afterwards in the calling process, so they hold for both.
 */
#include "DicomDirectory.h"

#include <gdcmDataSet.h>
#include <gdcmReader.h>
#include <gdcmSequenceOfItems.h>
#include <gdcmTrace.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <set>

#include <mpr/series/Text.h>

#include "FileReading.h"

namespace mpr::series {
namespace {

// Far more names than a DICOMDIR on any medium holds.
constexpr std::size_t kMaxListBytes = 64u << 20;

// The records' file IDs, as written ("DIR1\IMG0001"); false with a reason.
bool ReadFileIds(const std::string& path, std::vector<std::string>* ids, std::string* error) {
  // These switches are global to GDCM, so without isolation they stay off in the calling process
  // after the return.
  gdcm::Trace::SetWarning(false);
  gdcm::Trace::SetError(false);
  gdcm::Reader reader;
  reader.SetFileName(path.c_str());
  if (!reader.Read()) {
    *error = FormatText("%s cannot be read as DICOM", path.c_str());
    return false;
  }
  const gdcm::DataSet& ds = reader.GetFile().GetDataSet();
  const gdcm::Tag records(0x0004, 0x1220);
  if (!ds.FindDataElement(records)) {
    *error = FormatText("%s is no DICOMDIR: it holds no directory records", path.c_str());
    return false;
  }
  // The smart pointer is null when the value cannot be taken as a sequence, so it is tested before
  // use.
  const gdcm::SmartPointer<gdcm::SequenceOfItems> items = ds.GetDataElement(records).GetValueAsSQ();
  if (!items) {
    *error = FormatText("%s is no DICOMDIR: its directory records cannot be read", path.c_str());
    return false;
  }
  const gdcm::Tag fileId(0x0004, 0x1500);
  // GDCM numbers the items of a sequence from 1, hence the start at 1 and the <=.
  for (gdcm::SequenceOfItems::SizeType i = 1; i <= items->GetNumberOfItems(); ++i) {
    const gdcm::DataSet& record = items->GetItem(i).GetNestedDataSet();
    // Records that only group others, such as those for a patient or a study, usually name no
    // file; they are no error.
    if (!record.FindDataElement(fileId)) {
      continue;
    }
    const gdcm::ByteValue* value = record.GetDataElement(fileId).GetByteValue();
    if (value != nullptr) {
      std::string id(value->GetPointer(), value->GetLength());
      // DICOM pads values to an even length: the nine characters of "DIR1\IMG1" are stored as ten.
      // Left on, the padding would become part of the file name.
      while (!id.empty() && (id.back() == ' ' || id.back() == '\0')) {
        id.pop_back();
      }
      ids->push_back(id);
    }
  }
  return true;
}

// Runs ReadFileIds in a child process, so that a crash or an abort inside GDCM ends the child and
// comes back as an error. The child's answer is one status byte and then the IDs or the reason;
// the parent reads to end of file, reaps the child and only then trusts what it got. *ids is
// appended to on success alone.
bool ReadApart(const std::string& path, std::vector<std::string>* ids, std::string* error) {
  int ends[2];
  if (::pipe(ends) != 0) {
    *error = FormatText("cannot start reading: %s", ErrorText(errno).c_str());
    return false;
  }
  // Flushed before the fork, or the child would inherit a copy of the pending output and could
  // print it a second time.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child < 0) {
    *error = FormatText("cannot start reading: %s", ErrorText(errno).c_str());
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  if (child == 0) {
    ::close(ends[0]);
    // The child inherits the parent's signal handlers. With the default actions back, a crash ends
    // it by the signal, which the WIFEXITED test below recognises, and SIGPIPE ends it if the
    // parent stops reading.
    for (const int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
      ::signal(number, SIG_DFL);
    }
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    LimitAddressSpace(256.0 * 1024 * 1024, ec ? 0.0 : static_cast<double>(bytes));
    std::vector<std::string> found;
    std::string reason;
    // First byte: 'L' and the IDs, one a line, or 'F' and the reason.
    std::string out = ReadFileIds(path, &found, &reason) ? "L" : "F" + reason;
    // A newline separates the IDs on the pipe, so an ID that holds one would reach the parent as
    // two; it is not sent.
    for (const std::string& id : found) {
      if (id.find('\n') == std::string::npos) {
        out += id + "\n";
      }
    }
    const char* p = out.data();
    std::size_t left = out.size();
    // A pipe may take fewer bytes than offered, so writing goes on from where the last call
    // stopped.
    while (left > 0) {
      const ssize_t written = ::write(ends[1], p, left);
      if (written <= 0) {
        break;
      }
      p += written;
      left -= static_cast<std::size_t>(written);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  // The parent's own copy of the writing end has to be closed by now: while it is open, read never
  // reports end of file.
  std::string got;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(ends[0], buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // The size is tested before appending, so got never grows past kMaxListBytes. Leaving early
    // closes the reading end, and a child still writing then gets SIGPIPE.
    if (n <= 0 || got.size() + static_cast<std::size_t>(n) > kMaxListBytes) {
      break;
    }
    got.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(ends[0]);
  int status = 0;
  // An interrupted wait is repeated; otherwise the child would stay a zombie and status would not
  // be set.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Even an empty list comes with its status byte, so no bytes at all means that the child wrote
  // no answer.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got.empty()) {
    *error = FormatText("%s cannot be read: GDCM gave up on it (a damaged DICOMDIR?)", path.c_str());
    return false;
  }
  if (got.front() == 'F') {
    *error = got.substr(1);
    return false;
  }
  // Starts at 1 to step over the status byte: "LA\nB\n" gives "A" and "B". A last line without its
  // newline is dropped as incomplete.
  for (std::size_t at = 1; at < got.size();) {
    const std::size_t end = got.find('\n', at);
    if (end == std::string::npos) {
      break;
    }
    ids->push_back(got.substr(at, end - at));
    at = end + 1;
  }
  return true;
}

}  // namespace

bool IsDicomDirectoryName(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  // The cast to unsigned char matters: toupper is undefined for the negative values a plain char
  // can have.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name == "DICOMDIR";
}

bool ReadDicomDirectory(const std::string& path, bool isolate, std::vector<std::string>* files,
                        std::vector<std::string>* warnings, std::string* error) {
  std::vector<std::string> ids;
  if (!(isolate ? ReadApart(path, &ids, error) : ReadFileIds(path, &ids, error))) {
    return false;
  }
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::set<std::string> seen;
  // Cleared only once the records have been read, so a failed reading leaves *files as it was.
  files->clear();
  for (const std::string& id : ids) {
    // Components are separated by backslashes; none may climb out.
    std::filesystem::path file = folder;
    bool inside = !id.empty();
    // For "DIR1\IMG0001", 12 characters, the parts are 0 to 4 and 5 to 12, and at = 13 ends the
    // loop. Because at may equal the size, a trailing backslash yields one more, empty part, which
    // refuses the ID.
    for (std::size_t at = 0; at <= id.size() && inside;) {
      const std::size_t end = std::min(id.find('\\', at), id.size());
      const std::string part = id.substr(at, end - at);
      // A slash is refused as well: it would bring in separators unchecked, and appending a part
      // that starts with one would replace the folder altogether.
      inside = !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos;
      file /= part;
      at = end + 1;
    }
    if (!inside) {
      warnings->push_back(FormatText("%s names \"%s\", which is not a file below its folder; passed over",
                                     path.c_str(), OneLine(id).c_str()));
      continue;
    }
    // The set compares finished paths, so the first record naming a file sets its place in the
    // order.
    if (seen.insert(file.string()).second) {
      files->push_back(file.string());
    }
  }
  if (files->empty()) {
    *error = FormatText("%s names no files", path.c_str());
    return false;
  }
  return true;
}

}  // namespace mpr::series
