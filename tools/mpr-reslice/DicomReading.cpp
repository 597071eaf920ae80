#include "DicomReading.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gdcmDataSet.h>
#include <gdcmImage.h>
#include <gdcmImageReader.h>
#include <gdcmReader.h>
#include <gdcmTrace.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DicomValues.h"
#include "SliceWire.h"
#include "Text.h"

namespace mprtool {
namespace {

namespace fs = std::filesystem;

const gdcm::ByteValue* FindValue(const gdcm::DataSet& ds, std::uint16_t nGroup, std::uint16_t nElement) {
  const gdcm::Tag tag(nGroup, nElement);
  if (!ds.FindDataElement(tag)) {
    return nullptr;
  }
  return ds.GetDataElement(tag).GetByteValue();
}

std::string ReadText(const gdcm::DataSet& ds, std::uint16_t nGroup, std::uint16_t nElement) {
  const gdcm::ByteValue* pValue = FindValue(ds, nGroup, nElement);
  if (pValue == nullptr) {
    return std::string();
  }
  return TrimValue(pValue->GetPointer(), pValue->GetLength());
}

// True when the attribute is there and holds nCount well-formed numbers.
bool ReadDecimals(const gdcm::DataSet& ds, std::uint16_t nGroup, std::uint16_t nElement, double* pValues,
                  std::size_t nCount) {
  const gdcm::ByteValue* pValue = FindValue(ds, nGroup, nElement);
  if (pValue == nullptr) {
    return false;
  }
  return ParseDecimals(pValue->GetPointer(), pValue->GetLength(), pValues, nCount);
}

void ReadHeader(const gdcm::Image& image, const gdcm::DataSet& ds, tagSliceHeader* pHeader) {
  tagSliceHeader& h = *pHeader;
  const unsigned int nDimensions = image.GetNumberOfDimensions();
  h.nColumns = static_cast<int>(std::min<unsigned int>(image.GetDimension(0), INT_MAX));
  h.nRows = static_cast<int>(std::min<unsigned int>(image.GetDimension(1), INT_MAX));
  h.nFrames = nDimensions >= 3 ? static_cast<int>(std::min<unsigned int>(image.GetDimension(2), INT_MAX)) : 1;
  const gdcm::PixelFormat& format = image.GetPixelFormat();
  h.nSamplesPerPixel = format.GetSamplesPerPixel();
  h.nBitsAllocated = format.GetBitsAllocated();
  h.nBitsStored = format.GetBitsStored();
  h.nPixelRepresentation = format.GetPixelRepresentation();

  h.strSeriesUid = ReadText(ds, 0x0020, 0x000E);
  h.strPhotometric = ReadText(ds, 0x0028, 0x0004);
  if (h.strPhotometric.empty()) {
    // Old ACR-NEMA files name none; they are greyscale, low values dark.
    h.strPhotometric = "MONOCHROME2";
  }
  h.bHasPosition = ReadDecimals(ds, 0x0020, 0x0032, h.adPosition, 3);
  h.bHasOrientation = ReadDecimals(ds, 0x0020, 0x0037, h.adOrientation, 6);
  h.bHasPixelSpacing = ReadDecimals(ds, 0x0028, 0x0030, h.adPixelSpacing, 2);
  if (FindValue(ds, 0x0028, 0x1053) != nullptr && !ReadDecimals(ds, 0x0028, 0x1053, &h.dSlope, 1)) {
    h.dSlope = std::nan("");
  }
  if (FindValue(ds, 0x0028, 0x1052) != nullptr && !ReadDecimals(ds, 0x0028, 0x1052, &h.dIntercept, 1)) {
    h.dIntercept = std::nan("");
  }
  h.bHasWindow = ReadDecimals(ds, 0x0028, 0x1050, &h.dWindowCenter, 1) &&
                 ReadDecimals(ds, 0x0028, 0x1051, &h.dWindowWidth, 1);
}

// Keeps only the stored bits: what lies above them may hold overlays or
// noise, and signed values are extended from their own top bit.
std::uint16_t StoredValue(std::uint16_t nRaw, int nBitsStored, bool bSigned) {
  if (nBitsStored >= 16) {
    return nRaw;
  }
  const std::uint16_t nMask = static_cast<std::uint16_t>((1u << nBitsStored) - 1u);
  std::uint16_t nValue = nRaw & nMask;
  if (bSigned && (nValue & (1u << (nBitsStored - 1))) != 0) {
    nValue = static_cast<std::uint16_t>(nValue | ~nMask);
  }
  return nValue;
}

bool DecodePixels(const gdcm::Image& image, const std::string& strName, tagSlice* pSlice,
                  std::string* pError) {
  const tagSliceHeader& h = pSlice->header;
  const long long nPixels = static_cast<long long>(h.nColumns) * h.nRows;
  if (nPixels > kMaxSlicePixels) {
    *pError =
        FormatText("%s is %d x %d pixels, more than the tool takes", strName.c_str(), h.nColumns, h.nRows);
    return false;
  }
  const std::size_t nBytesPerPixel = static_cast<std::size_t>(h.nBitsAllocated / 8);
  const std::size_t nExpected = static_cast<std::size_t>(nPixels) * nBytesPerPixel;
  if (image.GetBufferLength() != nExpected) {
    *pError = FormatText("%s: its pixel data decode to %lu bytes, not the %zu of a %d x %d image",
                         strName.c_str(), image.GetBufferLength(), nExpected, h.nColumns, h.nRows);
    return false;
  }
  std::vector<char> vecBuffer(nExpected);
  if (!image.GetBuffer(vecBuffer.data())) {
    *pError = FormatText("%s: its pixel data cannot be decoded (damaged, or an encoding GDCM does not read)",
                         strName.c_str());
    return false;
  }
  const bool bSigned = h.nPixelRepresentation != 0;
  pSlice->vecPixels.resize(static_cast<std::size_t>(nPixels));
  for (std::size_t i = 0; i < pSlice->vecPixels.size(); ++i) {
    std::uint16_t nRaw;
    if (nBytesPerPixel == 1) {
      const auto nByte = static_cast<std::uint8_t>(vecBuffer[i]);
      nRaw = bSigned ? static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(nByte)))
                     : nByte;
      if (h.nBitsStored < 8) {
        nRaw = StoredValue(nByte, h.nBitsStored, bSigned);
      }
    } else {
      // GDCM hands out decoded samples in little-endian order.
      nRaw = static_cast<std::uint16_t>(static_cast<std::uint8_t>(vecBuffer[2 * i]) |
                                        static_cast<std::uint8_t>(vecBuffer[2 * i + 1]) << 8);
      nRaw = StoredValue(nRaw, h.nBitsStored, bSigned);
    }
    pSlice->vecPixels[i] = nRaw;
  }
  return true;
}

bool HasPart10Preamble(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  char acHead[132];
  if (!file.read(acHead, sizeof(acHead))) {
    return false;
  }
  return std::memcmp(acHead + 128, "DICM", 4) == 0;
}

enum EFileKind { FILE_SLICE, FILE_SKIPPED, FILE_FAILED };

EFileKind ReadFile(const fs::path& path, tagSlice* pSlice, std::string* pError) {
  const std::string strName = path.filename().string();
  {
    std::ifstream probe(path, std::ios::binary);
    if (!probe) {
      *pError = FormatText("cannot open %s: %s", path.string().c_str(), std::strerror(errno));
      return FILE_FAILED;
    }
  }
  gdcm::Trace::SetDebug(false);
  gdcm::Trace::SetError(false);
  // GDCM reads a file whose pixel data end early as if they were complete
  // and only says so in a warning; that warning is the one sign of a slice
  // cut short, which must not pass for a picture.
  static std::ostringstream s_warnings;
  s_warnings.str(std::string());
  gdcm::Trace::SetWarningStream(s_warnings);
  gdcm::Trace::SetWarning(true);
  gdcm::ImageReader reader;
  reader.SetFileName(path.string().c_str());
  const bool bRead = reader.Read();
  gdcm::Trace::SetWarning(false);
  if (bRead && s_warnings.str().find("Incomplete Pixel Data") != std::string::npos) {
    *pError = FormatText("%s is cut short: its pixel data end before the image does", strName.c_str());
    return FILE_FAILED;
  }
  if (!bRead) {
    // A file that does not even start as DICOM is something else the folder
    // holds. A DICOM file without pixel data is a report, a DICOMDIR...;
    // one with pixel data that GDCM cannot take is a damaged slice, which
    // must not silently leave a gap.
    if (!HasPart10Preamble(path)) {
      return FILE_SKIPPED;
    }
    gdcm::Reader plain;
    plain.SetFileName(path.string().c_str());
    if (plain.Read() && !plain.GetFile().GetDataSet().FindDataElement(gdcm::Tag(0x7FE0, 0x0010))) {
      return FILE_SKIPPED;
    }
    *pError = FormatText(
        "%s is a DICOM file whose image cannot be read (damaged, or an encoding GDCM does not read)",
        strName.c_str());
    return FILE_FAILED;
  }
  tagSliceHeader& h = pSlice->header;
  h.strSource = strName;
  ReadHeader(reader.GetImage(), reader.GetFile().GetDataSet(), &h);
  // Kinds the series checks refuse are not decoded: their size could be
  // anything.
  if (h.nFrames != 1 || h.nSamplesPerPixel != 1 || (h.nBitsAllocated != 8 && h.nBitsAllocated != 16) ||
      h.nBitsStored < 1 || h.nBitsStored > h.nBitsAllocated || h.nColumns < 1 || h.nRows < 1) {
    return FILE_SLICE;
  }
  return DecodePixels(reader.GetImage(), strName, pSlice, pError) ? FILE_SLICE : FILE_FAILED;
}

// ReadFile with GDCM's exceptions turned into a reason.
EFileKind ReadFileSafely(const fs::path& path, tagSlice* pSlice, std::string* pError) {
  try {
    return ReadFile(path, pSlice, pError);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    *pError = FormatText("%s cannot be read: %s", path.filename().string().c_str(), e.what());
  } catch (...) {
    *pError = FormatText("%s cannot be read", path.filename().string().c_str());
  }
  return FILE_FAILED;
}

// What the reading process sends, one record per step: a type byte, a
// payload length and the payload.
enum ERecord : char {
  RECORD_BEGIN = 'B',    // payload: the index of the file about to be read
  RECORD_SLICE = 'S',    // payload: EncodeSlice
  RECORD_SKIPPED = 'K',  // no payload
  RECORD_FAILED = 'F',   // payload: the reason
  RECORD_MEMORY = 'M',   // no payload: the reader ran out of memory
  RECORD_END = 'E',      // no payload: every file was read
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

// The reading process: reads the files in order, sends what it finds and
// ends without returning into the tool.
[[noreturn]] void ReadAndSend(const std::vector<fs::path>& vecFiles, int nFd) {
  const int nNull = ::open("/dev/null", O_WRONLY);
  if (nNull >= 0) {
    ::dup2(nNull, STDERR_FILENO);
  }
  bool bSent = true;
  for (std::size_t i = 0; i < vecFiles.size() && bSent; ++i) {
    const auto nIndex = static_cast<std::uint64_t>(i);
    bSent =
        SendRecord(nFd, RECORD_BEGIN, std::string(reinterpret_cast<const char*>(&nIndex), sizeof(nIndex)));
    tagSlice slice;
    std::string strError;
    EFileKind nKind = FILE_FAILED;
    try {
      nKind = ReadFileSafely(vecFiles[i], &slice, &strError);
      if (nKind == FILE_SLICE) {
        std::string strBytes;
        EncodeSlice(slice, &strBytes);
        bSent = bSent && SendRecord(nFd, RECORD_SLICE, strBytes);
      }
    } catch (const std::bad_alloc&) {
      SendRecord(nFd, RECORD_MEMORY, std::string());
      ::_exit(0);
    }
    if (nKind == FILE_SKIPPED) {
      bSent = bSent && SendRecord(nFd, RECORD_SKIPPED, std::string());
    } else if (nKind == FILE_FAILED) {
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
bool ReceiveSlices(int nFd, const std::vector<fs::path>& vecFiles, std::vector<tagSlice>* pSlices,
                   tagFolderReport* pReport, std::string* pBrokenFile, std::string* pError) {
  std::size_t nCurrent = 0;
  const auto Died = [&]() {
    *pBrokenFile = nCurrent < vecFiles.size() ? vecFiles[nCurrent].filename().string() : "a file";
    return false;
  };
  // One slice of the largest size with its header fits; nothing sent is larger.
  constexpr std::uint64_t kLargestRecord = static_cast<std::uint64_t>(kMaxSlicePixels) * 2 + (1 << 20);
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
        tagSlice slice;
        if (!DecodeSlice(strPayload.data(), strPayload.size(), &slice)) {
          return Died();
        }
        pSlices->push_back(std::move(slice));
        break;
      }
      case RECORD_SKIPPED:
        ++pReport->nSkipped;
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
bool ReadFilesApart(const std::vector<fs::path>& vecFiles, std::vector<tagSlice>* pSlices,
                    tagFolderReport* pReport, std::string* pError) {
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
    ReadAndSend(vecFiles, anPipe[1]);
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

bool ReadFolder(const std::string& strFolder, std::vector<tagSlice>* pSlices, tagFolderReport* pReport,
                std::string* pError) {
  const fs::path folder(strFolder);
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (!fs::exists(status)) {
    *pError = FormatText("the folder %s does not exist", strFolder.c_str());
    return false;
  }
  if (!fs::is_directory(status)) {
    *pError = FormatText("%s is not a folder", strFolder.c_str());
    return false;
  }
  std::vector<fs::path> vecFiles;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    *pError = FormatText("cannot read the folder %s: %s", strFolder.c_str(), ec.message().c_str());
    return false;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code ecEntry;
    if (it->is_regular_file(ecEntry)) {
      vecFiles.push_back(it->path());
    }
  }
  if (ec) {
    *pError = FormatText("cannot read the folder %s: %s", strFolder.c_str(), ec.message().c_str());
    return false;
  }
  std::sort(vecFiles.begin(), vecFiles.end());

  std::vector<tagSlice> vecSlices;
  tagFolderReport report;
  if (!vecFiles.empty() && !ReadFilesApart(vecFiles, &vecSlices, &report, pError)) {
    return false;
  }
  if (vecSlices.empty()) {
    *pError = report.nSkipped > 0
                  ? FormatText("no DICOM images in the folder %s (%d other files)", strFolder.c_str(),
                               report.nSkipped)
                  : FormatText("no DICOM images in the folder %s (it is empty)", strFolder.c_str());
    return false;
  }
  *pSlices = std::move(vecSlices);
  *pReport = report;
  return true;
}

}  // namespace mprtool
