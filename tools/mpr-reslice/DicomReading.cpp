#include "DicomReading.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include <mpr/series/Text.h>

#include "Messages.h"
#include "SliceWire.h"

namespace mprtool {
namespace {

using mpr::series::FileKind;
using mpr::series::FormatText;

// What the reading process sends, one record per step: a type byte, a
// payload length and the payload.
enum ERecord : char {
  RECORD_BEGIN = 'B',       // payload: the index of the file about to be read
  RECORD_SLICE = 'S',       // payload: EncodeSlice
  RECORD_SKIPPED = 'K',     // no payload
  RECORD_UNREADABLE = 'U',  // payload: why GDCM cannot read the file, which is skipped
  RECORD_FAILED = 'F',      // payload: the reason
  RECORD_MEMORY = 'M',      // no payload: the reader ran out of memory
  RECORD_END = 'E',         // no payload: every file was read
};

bool WriteAll(int nFd, const char* p, std::size_t nLength) {
  while (nLength > 0) {
    const ssize_t nWritten = ::write(nFd, p, nLength);
    if (nWritten < 0 && errno == EINTR) {
      continue;
    }
    if (nWritten <= 0) {
      return false;
    }
    p += nWritten;
    nLength -= static_cast<std::size_t>(nWritten);
  }
  return true;
}

bool ReadAll(int nFd, char* p, std::size_t nLength) {
  while (nLength > 0) {
    const ssize_t nRead = ::read(nFd, p, nLength);
    if (nRead < 0 && errno == EINTR) {
      continue;
    }
    if (nRead <= 0) {
      return false;
    }
    p += nRead;
    nLength -= static_cast<std::size_t>(nRead);
  }
  return true;
}

bool SendRecord(int nFd, ERecord nType, const std::string& strPayload) {
  std::string strRecord(1, static_cast<char>(nType));
  const std::uint64_t nLength = strPayload.size();
  strRecord.append(reinterpret_cast<const char*>(&nLength), sizeof(nLength));
  strRecord.append(strPayload);
  return WriteAll(nFd, strRecord.data(), strRecord.size());
}

bool SendBegin(int nFd, std::size_t i) {
  const auto nIndex = static_cast<std::uint64_t>(i);
  return SendRecord(nFd, RECORD_BEGIN, std::string(reinterpret_cast<const char*>(&nIndex), sizeof(nIndex)));
}

// The decoded size, judged from the headers alone, so that a series too
// large for the machine (or headers that only claim one) is refused before
// it takes the memory. Files whose headers cannot be read count nothing
// here; reading them later names them.
bool FitsInMemory(const std::vector<std::string>& vecFiles, int nFd, double dMaxBytes, std::string* pError) {
  double dTotal = 0.0;
  for (std::size_t i = 0; i < vecFiles.size(); ++i) {
    if (!SendBegin(nFd, i)) {
      return true;
    }
    mpr::series::SliceHeader header;
    std::string strIgnored;
    if (mpr::series::ReadDicomHeader(vecFiles[i], &header, &strIgnored) == FileKind::kSlice) {
      dTotal += static_cast<double>(mpr::series::DecodedBytes(header));
    }
  }
  if (dTotal > dMaxBytes) {
    *pError = FormatText("the series would take %s decoded, more than the %s allowed (--max-memory)",
                         FormatBytes(dTotal).c_str(), FormatBytes(dMaxBytes).c_str());
    return false;
  }
  return true;
}

// The reading process: reads the files in order, sends what it finds and
// ends without returning into the tool.
[[noreturn]] void ReadAndSend(const std::vector<std::string>& vecFiles, double dMaxBytes, int nFd) {
  const int nNull = ::open("/dev/null", O_WRONLY);
  if (nNull >= 0) {
    ::dup2(nNull, STDERR_FILENO);
  }
  try {
    std::string strError;
    if (!FitsInMemory(vecFiles, nFd, dMaxBytes, &strError)) {
      SendRecord(nFd, RECORD_FAILED, strError);
      ::_exit(0);
    }
  } catch (const std::bad_alloc&) {
    SendRecord(nFd, RECORD_MEMORY, std::string());
    ::_exit(0);
  }
  bool bSent = true;
  for (std::size_t i = 0; i < vecFiles.size() && bSent; ++i) {
    bSent = SendBegin(nFd, i);
    Slice slice;
    std::string strError;
    FileKind nKind = FileKind::kFailed;
    try {
      nKind = mpr::series::ReadDicomFile(vecFiles[i], &slice, &strError);
      if (nKind == FileKind::kSlice) {
        std::string strBytes;
        EncodeSlice(slice, &strBytes);
        bSent = bSent && SendRecord(nFd, RECORD_SLICE, strBytes);
      }
    } catch (const std::bad_alloc&) {
      SendRecord(nFd, RECORD_MEMORY, std::string());
      ::_exit(0);
    }
    if (nKind == FileKind::kSkipped) {
      bSent = bSent && SendRecord(nFd, RECORD_SKIPPED, std::string());
    } else if (nKind == FileKind::kUnreadable) {
      bSent = bSent && SendRecord(nFd, RECORD_UNREADABLE, strError);
    } else if (nKind == FileKind::kFailed) {
      SendRecord(nFd, RECORD_FAILED, strError);
      ::_exit(0);
    }
  }
  if (bSent) {
    SendRecord(nFd, RECORD_END, std::string());
  }
  ::_exit(0);
}

// Collects what the reading process sends. False with the reason for a file
// it refused; false with *pBrokenFile, the name of the file it was reading,
// when it stopped without a word.
bool ReceiveSlices(int nFd, const std::vector<std::string>& vecFiles, std::vector<Slice>* pSlices,
                   FolderReport* pReport, std::string* pBrokenFile, std::string* pError) {
  std::size_t nCurrent = 0;
  const auto Died = [&]() {
    *pBrokenFile =
        nCurrent < vecFiles.size() ? std::filesystem::path(vecFiles[nCurrent]).filename().string() : "a file";
    return false;
  };
  // One slice of the largest size with its header fits; nothing sent is larger.
  constexpr std::uint64_t kLargestRecord =
      static_cast<std::uint64_t>(mpr::series::kMaxSlicePixels) * 2 + (1 << 20);
  for (;;) {
    char cType = 0;
    std::uint64_t nLength = 0;
    if (!ReadAll(nFd, &cType, 1) || !ReadAll(nFd, reinterpret_cast<char*>(&nLength), sizeof(nLength)) ||
        nLength > kLargestRecord) {
      return Died();
    }
    std::string strPayload(static_cast<std::size_t>(nLength), '\0');
    if (!ReadAll(nFd, strPayload.data(), strPayload.size())) {
      return Died();
    }
    switch (cType) {
      case RECORD_BEGIN: {
        std::uint64_t nIndex = 0;
        if (strPayload.size() != sizeof(nIndex)) {
          return Died();
        }
        std::memcpy(&nIndex, strPayload.data(), sizeof(nIndex));
        nCurrent = static_cast<std::size_t>(nIndex);
        break;
      }
      case RECORD_SLICE: {
        Slice slice;
        if (!DecodeSlice(strPayload.data(), strPayload.size(), &slice) || nCurrent >= vecFiles.size()) {
          return Died();
        }
        // The path as listed, for naming it relative to the folder.
        slice.header.source = vecFiles[nCurrent];
        pSlices->push_back(std::move(slice));
        break;
      }
      case RECORD_SKIPPED:
        ++pReport->skipped;
        break;
      case RECORD_UNREADABLE:
        pReport->unreadable.push_back(strPayload);
        break;
      case RECORD_FAILED:
        *pError = strPayload;
        return false;
      case RECORD_MEMORY:
        throw std::bad_alloc();
      case RECORD_END:
        return true;
      default:
        return Died();
    }
  }
}

// GDCM checks some malformed files with assertions that end the process.
// The files are therefore read in a child process, so that whatever a file
// holds ends as a reason naming it, never as a crash of the tool.
bool ReadFilesApart(const std::vector<std::string>& vecFiles, double dMaxBytes, std::vector<Slice>* pSlices,
                    FolderReport* pReport, std::string* pError) {
  int anPipe[2];
  if (::pipe(anPipe) != 0) {
    *pError = FormatText("cannot start reading: %s", std::strerror(errno));
    return false;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t nChild = ::fork();
  if (nChild < 0) {
    *pError = FormatText("cannot start reading: %s", std::strerror(errno));
    ::close(anPipe[0]);
    ::close(anPipe[1]);
    return false;
  }
  if (nChild == 0) {
    ::close(anPipe[0]);
    ReadAndSend(vecFiles, dMaxBytes, anPipe[1]);
  }
  ::close(anPipe[1]);
  bool bRead = false;
  std::string strBrokenFile;
  try {
    bRead = ReceiveSlices(anPipe[0], vecFiles, pSlices, pReport, &strBrokenFile, pError);
  } catch (...) {
    ::close(anPipe[0]);
    ::waitpid(nChild, nullptr, 0);
    throw;
  }
  // Closing first lets a reader still writing end on a broken pipe.
  ::close(anPipe[0]);
  int nStatus = 0;
  while (::waitpid(nChild, &nStatus, 0) < 0 && errno == EINTR) {
  }
  if (!bRead && !strBrokenFile.empty()) {
    // GDCM's assertions abort; an exit of its own with a status means the
    // reading code itself failed (a sanitizer's report, say), which the
    // message must not blame on the file.
    *pError =
        WIFEXITED(nStatus) && WEXITSTATUS(nStatus) != 0
            ? FormatText("%s: the reading process stopped on it with status %d", strBrokenFile.c_str(),
                         WEXITSTATUS(nStatus))
            : FormatText("%s cannot be read: GDCM gave up on it (a damaged file?)", strBrokenFile.c_str());
  }
  return bRead;
}

}  // namespace

bool ReadFolderIsolated(const std::string& strFolder, const std::vector<std::string>& vecFiles,
                        double dMaxBytes, std::vector<Slice>* pSlices, FolderReport* pReport,
                        std::string* pError) {
  std::vector<Slice> vecSlices;
  FolderReport report;
  if (!vecFiles.empty() && !ReadFilesApart(vecFiles, dMaxBytes, &vecSlices, &report, pError)) {
    return false;
  }
  if (vecSlices.empty()) {
    *pError = mpr::series::NoImagesReason(strFolder, report);
    return false;
  }
  // Named by their place below the folder: with --recursive two subfolders
  // may hold files of one name.
  for (Slice& slice : vecSlices) {
    const std::string strRelative =
        std::filesystem::path(slice.header.source).lexically_relative(strFolder).string();
    slice.header.source = strRelative.empty() || strRelative.rfind("..", 0) == 0
                              ? std::filesystem::path(slice.header.source).filename().string()
                              : strRelative;
  }
  *pSlices = std::move(vecSlices);
  *pReport = report;
  return true;
}

}  // namespace mprtool
