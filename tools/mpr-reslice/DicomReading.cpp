#include "DicomReading.h"

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include <mpr/series/MultiFrame.h>
#include <mpr/series/Text.h>

#include "InputSeries.h"
#include "Messages.h"
#include "Progress.h"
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
  RECORD_WARNING = 'W',     // payload: a warning about the file being read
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

// What the reading process is to do with the files.
struct tagPlan {
  bool bHeadersOnly = true;
  const std::vector<bool>* pMultiFrame = nullptr;  // decoding: the files read as multi-frame
  long long nVolume = 0;
  const char* pszProgress = nullptr;
  bool bNifti = false;      // the file is a NIfTI file (ReadNiftiInput)
  double dMaxMemory = 0.0;  // NIfTI: the most its volume may take
};

// Reads one file in the reading process: its header alone, or the whole
// slice; a multi-frame file as its frames.
FileKind ReadOne(const std::string& strFile, const tagPlan& plan, bool bMultiFrame,
                 std::vector<Slice>* pSlices, std::vector<std::string>* pWarnings, std::string* pError) {
  if (plan.bNifti) {
    return ReadNiftiInput(strFile, plan.nVolume, plan.dMaxMemory, pSlices, pWarnings, pError)
               ? FileKind::kSlice
               : FileKind::kFailed;
  }
  pSlices->assign(1, Slice());
  FileKind nKind = plan.bHeadersOnly ? mpr::series::ReadDicomHeader(strFile, &pSlices->front().header, pError)
                                     : FileKind::kSlice;
  if (nKind != FileKind::kSlice) {
    return nKind;
  }
  if (plan.bHeadersOnly ? pSlices->front().header.frames <= 1 : !bMultiFrame) {
    return plan.bHeadersOnly ? nKind : mpr::series::ReadDicomFile(strFile, &pSlices->front(), pError);
  }
  mpr::series::MultiFrameVolume volume;
  const bool bRead = plan.bHeadersOnly
                         ? mpr::series::ReadMultiFrameHeaders(strFile, plan.nVolume, &volume, pError)
                         : mpr::series::ReadMultiFrameFile(strFile, plan.nVolume, &volume, pError);
  if (!bRead) {
    // A volume that is not there is the run's fault, not the file's: the
    // file is readable as volume 0.
    std::string strOther;
    if (plan.nVolume == 0 || !plan.bHeadersOnly ||
        !mpr::series::ReadMultiFrameHeaders(strFile, 0, &volume, &strOther)) {
      return plan.bHeadersOnly ? FileKind::kUnreadable : FileKind::kFailed;
    }
    return FileKind::kFailed;
  }
  *pSlices = std::move(volume.slices);
  return FileKind::kSlice;
}

// glibc keeps freed blocks below the top of its heap for reuse (and, once a
// large block has been freed, serves blocks of that size from the heap), so
// a freed frame would still count against the machine while the tool fills
// up with the copies received; malloc_trim hands the free pages back.
void ReturnFreedMemory(std::size_t nSlicesInFile) {
#if defined(__GLIBC__)
  if (nSlicesInFile > 1) {
    ::malloc_trim(0);
  }
#else
  (void)nSlicesInFile;
#endif
}

// The reading process: reads the files from nFirst on, sends what it finds
// and ends without returning into the tool.
[[noreturn]] void ReadAndSend(const std::vector<std::string>& vecFiles, std::size_t nFirst,
                              const tagPlan& plan, int nFd) {
  const int nNull = ::open("/dev/null", O_WRONLY);
  if (nNull >= 0) {
    ::dup2(nNull, STDERR_FILENO);
  }
  bool bSent = true;
  for (std::size_t i = nFirst; i < vecFiles.size() && bSent; ++i) {
    bSent = SendBegin(nFd, i);
    std::vector<Slice> vecSlices;
    std::vector<std::string> vecWarnings;
    std::string strError;
    FileKind nKind = FileKind::kFailed;
    try {
      const bool bMultiFrame = plan.pMultiFrame != nullptr && (*plan.pMultiFrame)[i];
      nKind = ReadOne(vecFiles[i], plan, bMultiFrame, &vecSlices, &vecWarnings, &strError);
      for (const std::string& strWarning : vecWarnings) {
        bSent = bSent && SendRecord(nFd, RECORD_WARNING, strWarning);
      }
      for (std::size_t k = 0; nKind == FileKind::kSlice && k < vecSlices.size(); ++k) {
        std::string strBytes;
        EncodeSlice(vecSlices[k], &strBytes);
        bSent = bSent && SendRecord(nFd, RECORD_SLICE, strBytes);
        // Sent frames are let go at once, so that the reader and the tool
        // together hold one copy of a multi-frame or NIfTI volume, not two.
        vecSlices[k] = Slice();
        ReturnFreedMemory(vecSlices.size());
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

// What one reading process handed back.
struct tagReceived {
  bool bEnded = false;       // it read every file it was given
  bool bFailed = false;      // it refused a file: strError says why
  std::size_t nCurrent = 0;  // the file it was reading when it stopped
  std::string strError;
  std::vector<std::string> vecWarnings;
};

// Collects what the reading process sends: slices (with the index of their
// file), skipped and unreadable files.
tagReceived ReceiveSlices(int nFd, std::size_t nFirst, std::size_t nFiles, CProgressLine* pProgress,
                          std::vector<Slice>* pSlices, std::vector<std::size_t>* pFileOf,
                          FolderReport* pReport) {
  tagReceived received;
  received.nCurrent = nFirst;
  // One slice of the largest size with its header fits; nothing sent is larger.
  constexpr std::uint64_t kLargestRecord =
      static_cast<std::uint64_t>(mpr::series::kMaxSlicePixels) * 2 + (1 << 20);
  for (;;) {
    char cType = 0;
    std::uint64_t nLength = 0;
    if (!ReadAll(nFd, &cType, 1) || !ReadAll(nFd, reinterpret_cast<char*>(&nLength), sizeof(nLength)) ||
        nLength > kLargestRecord) {
      return received;
    }
    std::string strPayload(static_cast<std::size_t>(nLength), '\0');
    if (!ReadAll(nFd, strPayload.data(), strPayload.size())) {
      return received;
    }
    switch (cType) {
      case RECORD_BEGIN: {
        std::uint64_t nIndex = 0;
        if (strPayload.size() != sizeof(nIndex)) {
          return received;
        }
        std::memcpy(&nIndex, strPayload.data(), sizeof(nIndex));
        if (nIndex < nFirst || nIndex >= nFiles) {
          return received;
        }
        received.nCurrent = static_cast<std::size_t>(nIndex);
        pProgress->Show(received.nCurrent, nFiles);
        break;
      }
      case RECORD_SLICE: {
        Slice slice;
        if (!DecodeSlice(strPayload.data(), strPayload.size(), &slice)) {
          return received;
        }
        pSlices->push_back(std::move(slice));
        pFileOf->push_back(received.nCurrent);
        break;
      }
      case RECORD_SKIPPED:
        ++pReport->skipped;
        break;
      case RECORD_UNREADABLE:
        pReport->unreadable.push_back(strPayload);
        break;
      case RECORD_WARNING:
        received.vecWarnings.push_back(strPayload);
        break;
      case RECORD_FAILED:
        received.bFailed = true;
        received.strError = strPayload;
        return received;
      case RECORD_MEMORY:
        throw std::bad_alloc();
      case RECORD_END:
        received.bEnded = true;
        return received;
      default:
        return received;
    }
  }
}

// One reading process over the files from nFirst on.
bool RunReader(const std::vector<std::string>& vecFiles, std::size_t nFirst, const tagPlan& plan,
               CProgressLine* pProgress, std::vector<Slice>* pSlices, std::vector<std::size_t>* pFileOf,
               FolderReport* pReport, tagReceived* pReceived, int* pStatus, std::string* pError) {
  int anPipe[2];
  if (::pipe(anPipe) != 0) {
    *pError = FormatText("cannot start reading: %s", ErrorText(errno).c_str());
    return false;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t nChild = ::fork();
  if (nChild < 0) {
    *pError = FormatText("cannot start reading: %s", ErrorText(errno).c_str());
    ::close(anPipe[0]);
    ::close(anPipe[1]);
    return false;
  }
  if (nChild == 0) {
    ::close(anPipe[0]);
    ReadAndSend(vecFiles, nFirst, plan, anPipe[1]);
  }
  ::close(anPipe[1]);
  try {
    *pReceived = ReceiveSlices(anPipe[0], nFirst, vecFiles.size(), pProgress, pSlices, pFileOf, pReport);
  } catch (...) {
    ::close(anPipe[0]);
    ::waitpid(nChild, nullptr, 0);
    throw;
  }
  // Closing first lets a reader still writing end on a broken pipe.
  ::close(anPipe[0]);
  *pStatus = 0;
  while (::waitpid(nChild, pStatus, 0) < 0 && errno == EINTR) {
  }
  return true;
}

// GDCM checks some malformed files with assertions that end the process.
// The files are therefore read in a child process, so that whatever a file
// holds ends as a reason naming it, never as a crash of the tool; a file
// that ends the reading process is skipped as unreadable, and reading goes
// on after it in a new one.
bool ReadFilesApart(const std::vector<std::string>& vecFiles, const tagPlan& plan,
                    std::vector<Slice>* pSlices, std::vector<std::size_t>* pFileOf, FolderReport* pReport,
                    std::string* pError) {
  CProgressLine progress(plan.pszProgress);
  std::size_t nFirst = 0;
  while (nFirst < vecFiles.size()) {
    tagReceived received;
    int nStatus = 0;
    if (!RunReader(vecFiles, nFirst, plan, &progress, pSlices, pFileOf, pReport, &received, &nStatus,
                   pError)) {
      return false;
    }
    if (received.bEnded) {
      return true;
    }
    if (received.bFailed) {
      *pError = received.strError;
      return false;
    }
    const std::string strName = std::filesystem::path(vecFiles[received.nCurrent]).filename().string();
    // GDCM's assertions abort; an exit of its own with a status means the
    // reading code itself failed (a sanitizer's report, say), which the
    // message must not blame on the file.
    if (WIFEXITED(nStatus) && WEXITSTATUS(nStatus) != 0) {
      *pError = FormatText("%s: the reading process stopped on it with status %d", strName.c_str(),
                           WEXITSTATUS(nStatus));
      return false;
    }
    pReport->unreadable.push_back(
        FormatText("%s cannot be read: GDCM gave up on it (a damaged file?)", strName.c_str()));
    nFirst = received.nCurrent + 1;
  }
  return true;
}

// Names the slices by their place below the folder: with --recursive two
// subfolders may hold files of one name.
void NameByPath(const std::string& strFolder, const std::vector<std::string>& vecFiles,
                const std::vector<std::size_t>& vecFileOf, std::vector<Slice>* pSlices) {
  for (std::size_t i = 0; i < pSlices->size(); ++i) {
    const std::filesystem::path file(vecFiles[vecFileOf[i]]);
    const std::string strRelative = file.lexically_relative(strFolder).string();
    SliceHeader& header = (*pSlices)[i].header;
    header.source =
        strRelative.empty() || strRelative.rfind("..", 0) == 0 ? file.filename().string() : strRelative;
    if (header.frame > 0) {
      header.source += FormatText(" frame %d", header.frame);
    }
  }
}

}  // namespace

bool ReadHeadersIsolated(const std::string& strFolder, const std::vector<std::string>& vecFiles,
                         const tagReading& reading, std::vector<SliceHeader>* pHeaders,
                         std::vector<std::size_t>* pFileOf, FolderReport* pReport, std::string* pError) {
  std::vector<Slice> vecSlices;
  std::vector<std::size_t> vecFileOf;
  FolderReport report;
  tagPlan plan;
  plan.nVolume = reading.nVolume;
  plan.pszProgress = reading.pszProgress;
  if (!ReadFilesApart(vecFiles, plan, &vecSlices, &vecFileOf, &report, pError)) {
    return false;
  }
  if (vecSlices.empty()) {
    *pError = mpr::series::NoImagesReason(strFolder, report);
    *pReport = std::move(report);
    return false;
  }
  NameByPath(strFolder, vecFiles, vecFileOf, &vecSlices);
  pHeaders->clear();
  for (Slice& slice : vecSlices) {
    pHeaders->push_back(std::move(slice.header));
  }
  *pFileOf = std::move(vecFileOf);
  *pReport = std::move(report);
  return true;
}

bool DecodeIsolated(const std::string& strFolder, const std::vector<std::string>& vecFiles,
                    const std::vector<bool>& vecMultiFrame, const tagReading& reading,
                    std::vector<Slice>* pSlices, std::vector<std::size_t>* pFileOf, FolderReport* pReport,
                    std::string* pError) {
  std::vector<Slice> vecSlices;
  std::vector<std::size_t> vecFileOf;
  FolderReport report;
  tagPlan plan;
  plan.bHeadersOnly = false;
  plan.pMultiFrame = &vecMultiFrame;
  plan.nVolume = reading.nVolume;
  plan.pszProgress = reading.pszProgress;
  if (!ReadFilesApart(vecFiles, plan, &vecSlices, &vecFileOf, &report, pError)) {
    return false;
  }
  NameByPath(strFolder, vecFiles, vecFileOf, &vecSlices);
  *pSlices = std::move(vecSlices);
  *pFileOf = std::move(vecFileOf);
  *pReport = std::move(report);
  return true;
}

bool ReadNiftiIsolated(const std::string& strPath, const tagReading& reading, double dMaxMemory,
                       std::vector<Slice>* pSlices, std::vector<std::string>* pWarnings,
                       std::string* pError) {
  tagPlan plan;
  plan.bHeadersOnly = false;
  plan.bNifti = true;
  plan.nVolume = reading.nVolume;
  plan.dMaxMemory = dMaxMemory;
  CProgressLine progress(nullptr);
  const std::vector<std::string> vecFiles = {strPath};
  std::vector<Slice> vecSlices;
  std::vector<std::size_t> vecFileOf;
  FolderReport report;
  tagReceived received;
  int nStatus = 0;
  if (!RunReader(vecFiles, 0, plan, &progress, &vecSlices, &vecFileOf, &report, &received, &nStatus,
                 pError)) {
    return false;
  }
  if (received.bFailed) {
    *pError = received.strError;
    return false;
  }
  if (!received.bEnded) {
    *pError =
        WIFEXITED(nStatus) && WEXITSTATUS(nStatus) != 0
            ? FormatText("%s: the reading process stopped on it with status %d", strPath.c_str(),
                         WEXITSTATUS(nStatus))
            : FormatText("%s cannot be read: libnifti gave up on it (a damaged file?)", strPath.c_str());
    return false;
  }
  *pSlices = std::move(vecSlices);
  *pWarnings = std::move(received.vecWarnings);
  return true;
}

}  // namespace mprtool
