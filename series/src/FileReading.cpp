#include "FileReading.h"

#include <fcntl.h>
#include <signal.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <new>

#include <mpr/series/MultiFrame.h>
#include <mpr/series/Text.h>
#if defined(MPR_SERIES_FOLDER_NIFTI)
#include <mpr/series/NiftiFile.h>
#endif

#include <mpr/series/ProgressLine.h>
#include "SliceWire.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define MPR_SERIES_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MPR_SERIES_SANITIZED 1
#endif

namespace mpr::series {
namespace {

// What the reading process sends, one record per step: a type byte, a
// payload length and the payload.
enum Record : char {
  kRecordBegin = 'B',       // payload: the index of the file about to be read
  kRecordSlice = 'S',       // payload: EncodeSlice
  kRecordSkipped = 'K',     // no payload
  kRecordUnreadable = 'U',  // payload: why GDCM cannot read the file, which is skipped
  kRecordFailed = 'F',      // payload: the reason
  kRecordMemory = 'M',      // payload: "1" when the reader ran into its bound, else empty
  kRecordWarning = 'W',     // payload: a warning about the file being read
  kRecordEnd = 'E',         // no payload: every file was read
};

bool WriteAll(int fd, const char* p, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, p, length);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    p += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

bool ReadAll(int fd, char* p, std::size_t length) {
  while (length > 0) {
    const ssize_t got = ::read(fd, p, length);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    p += got;
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

bool SendRecord(int fd, Record type, const std::string& payload) {
  std::string record(1, static_cast<char>(type));
  const std::uint64_t length = payload.size();
  record.append(reinterpret_cast<const char*>(&length), sizeof(length));
  record.append(payload);
  return WriteAll(fd, record.data(), record.size());
}

bool SendBegin(int fd, std::size_t i) {
  const auto index = static_cast<std::uint64_t>(i);
  return SendRecord(fd, kRecordBegin, std::string(reinterpret_cast<const char*>(&index), sizeof(index)));
}

std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Volume plan.volume of a NIfTI file, refused when its slices would take
// more than plan.maxMemory, judged from the header before the voxels are
// read.
FileKind ReadNifti(const std::string& path, const ReadPlan& plan, std::vector<Slice>* slices,
                   std::vector<std::string>* warnings, std::string* error) {
#if defined(MPR_SERIES_FOLDER_NIFTI)
  double bytes = 0.0;
  if (!NiftiVolumeBytes(path, &bytes, error)) {
    return FileKind::kFailed;
  }
  if (bytes > plan.maxMemory) {
    *error =
        FormatText("the volume takes %s decoded, more than the %s allowed (%s)", FormatBytes(bytes).c_str(),
                   FormatBytes(plan.maxMemory).c_str(), plan.memoryWords.c_str());
    return FileKind::kFailed;
  }
  NiftiVolume volume;
  if (!ReadNiftiFile(path, plan.volume, &volume, error)) {
    return FileKind::kFailed;
  }
  // The count travels with the slices, as a multi-frame file's does.
  const int volumes = static_cast<int>(std::min<long long>(volume.volumes, std::numeric_limits<int>::max()));
  for (Slice& slice : volume.slices) {
    slice.header.volumes = volumes;
  }
  *slices = std::move(volume.slices);
  *warnings = std::move(volume.warnings);
  return FileKind::kSlice;
#else
  (void)plan;
  (void)slices;
  (void)warnings;
  *error = FormatText("%s is a NIfTI file, and this program is built without libnifti", path.c_str());
  return FileKind::kFailed;
#endif
}

// Reads one file: its header alone, or the whole slice; a multi-frame file
// as its frames.
FileKind ReadOne(const std::string& file, const ReadPlan& plan, bool multiFrame, std::vector<Slice>* slices,
                 std::vector<std::string>* warnings, std::string* error) {
  if (plan.nifti) {
    return ReadNifti(file, plan, slices, warnings, error);
  }
  slices->assign(1, Slice());
  const FileKind kind =
      plan.headersOnly ? ReadDicomHeader(file, &slices->front().header, error) : FileKind::kSlice;
  if (kind != FileKind::kSlice) {
    return kind;
  }
  if (plan.headersOnly ? slices->front().header.frames <= 1 : !multiFrame) {
    return plan.headersOnly ? kind : ReadDicomFile(file, &slices->front(), error);
  }
  MultiFrameVolume volume;
  // The frame count is held to what the pixel data can hold before any
  // table is sized by it, so the headers cost what the file's size allows;
  // the decoded volume is bounded by the budget before it is allocated.
  const double maxBytes = plan.maxMemory > 0.0 ? plan.maxMemory : std::numeric_limits<double>::infinity();
  const bool read = plan.headersOnly ? ReadMultiFrameHeaders(file, plan.volume, &volume, error)
                                     : ReadMultiFrameFile(file, plan.volume, &volume, error, maxBytes);
  if (!read) {
    // A volume that is not there is the run's fault, not the file's: the
    // file is readable as volume 0.
    std::string other;
    if (plan.volume == 0 || !plan.headersOnly || !ReadMultiFrameHeaders(file, 0, &volume, &other)) {
      return plan.headersOnly ? FileKind::kUnreadable : FileKind::kFailed;
    }
    return FileKind::kFailed;
  }
  *slices = std::move(volume.slices);
  return FileKind::kSlice;
}

// glibc keeps freed blocks below the top of its heap for reuse (and, once a
// large block has been freed, serves blocks of that size from the heap), so
// a freed frame would still count against the machine while the caller
// fills up with the copies received; malloc_trim hands the free pages back.
// A trim walks the whole heap, so it waits until a few frames' worth has
// been freed: one trim per frame costs the square of the frame count.
class FreedMemory {
 public:
  void Freed(double bytes) {
    pending_ += bytes;
    if (pending_ >= kTrimEvery) {
      Trim();
    }
  }
  void Trim() {
#if defined(__GLIBC__)
    if (pending_ > 0.0) {
      ::malloc_trim(0);
    }
#endif
    pending_ = 0.0;
  }

 private:
  static constexpr double kTrimEvery = 32.0 * 1024 * 1024;
  double pending_ = 0.0;
};

// Where a reading's findings go, in the caller's process or through the
// pipe from the reading process.
struct Collector {
  const std::vector<std::string>* files;
  ProgressLine* progress;
  FilesRead* read;
  std::size_t current = 0;  // the file being read

  void Begin(std::size_t i) {
    current = i;
    progress->Show(i, files->size());
  }
  void Take(Slice slice) {
    read->slices.push_back(std::move(slice));
    read->fileOf.push_back(current);
  }
};

// The reading process: reads the files from first on, sends what it finds
// and ends without returning into the caller.
[[noreturn]] void ReadAndSend(const std::vector<std::string>& files, std::size_t first, const ReadPlan& plan,
                              int fd) {
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) {
    ::dup2(null, STDERR_FILENO);
  }
  // The caller's handlers (a crash reporter, an interpreter's, clean-up of
  // the caller's files) have no business here: a file that makes the
  // reader crash or a signal simply ends it, which the caller then reports.
  for (const int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    ::signal(number, SIG_DFL);
  }
  double largestFile = 0.0;
  for (std::size_t i = first; i < files.size(); ++i) {
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(files[i], ec);
    largestFile = ec ? largestFile : std::max(largestFile, static_cast<double>(bytes));
  }
  const bool limited = LimitAddressSpace(plan.maxMemory, largestFile);
  bool sent = true;
  FreedMemory freed;
  for (std::size_t i = first; i < files.size() && sent; ++i) {
    sent = SendBegin(fd, i);
    std::vector<Slice> slices;
    std::vector<std::string> warnings;
    std::string error;
    FileKind kind = FileKind::kFailed;
    try {
      const bool multiFrame = plan.multiFrame != nullptr && (*plan.multiFrame)[i];
      kind = ReadOne(files[i], plan, multiFrame, &slices, &warnings, &error);
      for (const std::string& warning : warnings) {
        sent = sent && SendRecord(fd, kRecordWarning, warning);
      }
      for (std::size_t k = 0; kind == FileKind::kSlice && k < slices.size(); ++k) {
        std::string bytes;
        EncodeSlice(slices[k], &bytes);
        sent = sent && SendRecord(fd, kRecordSlice, bytes);
        // Sent frames are let go at once, so that the reader and the caller
        // together hold one copy of a multi-frame or NIfTI volume, not two.
        const double frameBytes = static_cast<double>(slices[k].pixels.size() * sizeof(std::uint16_t));
        slices[k] = Slice();
        if (slices.size() > 1) {
          freed.Freed(frameBytes);
        }
      }
      freed.Trim();
    } catch (const std::bad_alloc&) {
      SendRecord(fd, kRecordMemory, limited ? "1" : "");
      ::_exit(0);
    }
    if (kind == FileKind::kSkipped) {
      sent = sent && SendRecord(fd, kRecordSkipped, std::string());
    } else if (kind == FileKind::kUnreadable) {
      sent = sent && SendRecord(fd, kRecordUnreadable, error);
    } else if (kind == FileKind::kFailed) {
      SendRecord(fd, kRecordFailed, error);
      ::_exit(0);
    }
  }
  if (sent) {
    SendRecord(fd, kRecordEnd, std::string());
  }
  ::_exit(0);
}

// What one reading process handed back.
struct Received {
  bool ended = false;      // it read every file it was given
  bool failed = false;     // it refused a file: error says why
  bool overBound = false;  // it ran out of memory within its bound
  std::string error;
};

// Collects what the reading process sends.
Received ReceiveSlices(int fd, std::size_t first, Collector* collector) {
  Received received;
  collector->current = first;
  // One slice of the largest size with its header fits; nothing sent is larger.
  constexpr std::uint64_t kLargestRecord = static_cast<std::uint64_t>(kMaxSlicePixels) * 2 + (1 << 20);
  for (;;) {
    char type = 0;
    std::uint64_t length = 0;
    if (!ReadAll(fd, &type, 1) || !ReadAll(fd, reinterpret_cast<char*>(&length), sizeof(length)) ||
        length > kLargestRecord) {
      return received;
    }
    std::string payload(static_cast<std::size_t>(length), '\0');
    if (!ReadAll(fd, payload.data(), payload.size())) {
      return received;
    }
    switch (type) {
      case kRecordBegin: {
        std::uint64_t index = 0;
        if (payload.size() != sizeof(index)) {
          return received;
        }
        std::memcpy(&index, payload.data(), sizeof(index));
        if (index < first || index >= collector->files->size()) {
          return received;
        }
        collector->Begin(static_cast<std::size_t>(index));
        break;
      }
      case kRecordSlice: {
        Slice slice;
        if (!DecodeSlice(payload.data(), payload.size(), &slice)) {
          return received;
        }
        collector->Take(std::move(slice));
        break;
      }
      case kRecordSkipped:
        ++collector->read->report.skipped;
        break;
      case kRecordUnreadable:
        collector->read->report.unreadable.push_back(payload);
        break;
      case kRecordWarning:
        collector->read->warnings.push_back(payload);
        break;
      case kRecordFailed:
        received.failed = true;
        received.error = payload;
        return received;
      case kRecordMemory:
        if (payload.empty()) {
          throw std::bad_alloc();
        }
        received.overBound = true;
        return received;
      case kRecordEnd:
        received.ended = true;
        return received;
      default:
        return received;
    }
  }
}

// One reading process over the files from first on.
bool RunReader(const std::vector<std::string>& files, std::size_t first, const ReadPlan& plan,
               Collector* collector, Received* received, int* status, std::string* error) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    *error = FormatText("cannot start reading: %s", ErrorText(errno).c_str());
    return false;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child < 0) {
    *error = FormatText("cannot start reading: %s", ErrorText(errno).c_str());
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return false;
  }
  if (child == 0) {
    ::close(pipeEnds[0]);
    ReadAndSend(files, first, plan, pipeEnds[1]);
  }
  ::close(pipeEnds[1]);
  try {
    *received = ReceiveSlices(pipeEnds[0], first, collector);
  } catch (...) {
    ::close(pipeEnds[0]);
    ::waitpid(child, nullptr, 0);
    throw;
  }
  // Closing first lets a reader still writing end on a broken pipe.
  ::close(pipeEnds[0]);
  *status = 0;
  while (::waitpid(child, status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

std::string OverBoundReason(const std::string& file, const ReadPlan& plan) {
  return FormatText("%s cannot be read within the %s allowed (%s)", NameOf(file).c_str(),
                    FormatBytes(plan.maxMemory).c_str(), plan.memoryWords.c_str());
}

// GDCM checks some malformed files with assertions that end the process.
// The files are therefore read in a child process, so that whatever a file
// holds ends as a reason naming it, never as a crash of the caller; a file
// that ends the reading process is skipped as unreadable, and reading goes
// on after it in a new one.
bool ReadApart(const std::vector<std::string>& files, const ReadPlan& plan, Collector* collector,
               std::string* error) {
  std::size_t first = 0;
  while (first < files.size()) {
    Received received;
    int status = 0;
    if (!RunReader(files, first, plan, collector, &received, &status, error)) {
      return false;
    }
    if (received.ended) {
      return true;
    }
    if (received.failed) {
      *error = received.error;
      return false;
    }
    const std::string& file = files[collector->current];
    if (received.overBound) {
      // Only headers that fit are decoded, so a decoder that asks for more
      // is kept from it by the file's own content: a header reading may
      // pass it over, a chosen image may not.
      if (!plan.headersOnly) {
        *error = OverBoundReason(file, plan);
        return false;
      }
      collector->read->report.unreadable.push_back(OverBoundReason(file, plan));
      first = collector->current + 1;
      continue;
    }
    // GDCM's assertions abort; an exit of its own with a status means the
    // reading code itself failed (a sanitizer's report, say), which the
    // message must not blame on the file.
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      *error = FormatText("%s: the reading process stopped on it with status %d", NameOf(file).c_str(),
                          WEXITSTATUS(status));
      return false;
    }
    collector->read->report.unreadable.push_back(
        FormatText("%s cannot be read: %s gave up on it (a damaged file?)", NameOf(file).c_str(),
                   plan.nifti ? "libnifti" : "GDCM"));
    first = collector->current + 1;
  }
  return true;
}

// GDCM's message settings, which the readers switch around each read, and
// libnifti's are global: one reading at a time in a process.
std::mutex& ReadMutex() {
  static std::mutex mutex;
  return mutex;
}

bool ReadHere(const std::vector<std::string>& files, const ReadPlan& plan, Collector* collector,
              std::string* error) {
  const std::lock_guard<std::mutex> lock(ReadMutex());
  for (std::size_t i = 0; i < files.size(); ++i) {
    collector->Begin(i);
    std::vector<Slice> slices;
    std::string reason;
    const bool multiFrame = plan.multiFrame != nullptr && (*plan.multiFrame)[i];
    const FileKind kind = ReadOne(files[i], plan, multiFrame, &slices, &collector->read->warnings, &reason);
    switch (kind) {
      case FileKind::kSlice:
        for (Slice& slice : slices) {
          collector->Take(std::move(slice));
        }
        break;
      case FileKind::kSkipped:
        ++collector->read->report.skipped;
        break;
      case FileKind::kUnreadable:
        collector->read->report.unreadable.push_back(reason);
        break;
      case FileKind::kFailed:
        *error = reason;
        return false;
    }
  }
  return true;
}

#if !defined(MPR_SERIES_SANITIZED)
// The bytes the process maps now, from /proc; 0 where it cannot be told.
double MappedBytes() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0.0;
  if (!(statm >> pages)) {
    return 0.0;
  }
  return pages * static_cast<double>(::sysconf(_SC_PAGESIZE));
}
#endif

}  // namespace

bool LimitAddressSpace(double maxMemory, double fileBytes) {
#if defined(MPR_SERIES_SANITIZED)
  (void)maxMemory;
  (void)fileBytes;
  return false;
#else
  // The libraries map their code and data, threads their stacks, and a
  // decoder its tables: room that has nothing to do with the file's size.
  constexpr double kHeadroom = 512.0 * 1024 * 1024;
  const double mapped = MappedBytes();
  const double bound = mapped + 2.0 * maxMemory + fileBytes + kHeadroom;
  if (mapped <= 0.0 || !(maxMemory > 0.0) || !(bound < 9.0e18)) {
    return false;
  }
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0) {
    return false;
  }
  const auto wanted = static_cast<rlim_t>(bound);
  if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max) {
    return false;
  }
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= wanted) {
    return true;
  }
  limit.rlim_cur = wanted;
  return ::setrlimit(RLIMIT_AS, &limit) == 0;
#endif
}

bool ReadFiles(const std::vector<std::string>& files, const ReadPlan& plan, FilesRead* read,
               std::string* error) {
  ProgressLine progress(plan.progress);
  FilesRead found;
  Collector collector{&files, &progress, &found};
  if (!(plan.isolate ? ReadApart(files, plan, &collector, error)
                     : ReadHere(files, plan, &collector, error))) {
    return false;
  }
  *read = std::move(found);
  return true;
}

}  // namespace mpr::series
