/*
 * Picks the output format from a name and writes PNG data through CPendingFile in a fixed order:
 * Open, write to Stream(), Close, then Commit, which gives the file its name. Early returns rely
 * on the CPendingFile destructor to drop temporaries that were not committed. A replaced file can
 * be withdrawn after a later failure, but devices, FIFOs and standard output cannot, so the order
 * of steps depends on Kind(). Main outputs come in as callbacks.
 */
#include "OutputWriting.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

#include <mpr/series/Text.h>

#include "PendingFile.h"

namespace mprtool {

using mpr::series::FormatText;

bool ResolveOutputFormat(const std::string& strOutput, EOutputFormat nAsked, bool bFolder,
                         EOutputFormat* pFormat, std::string* pError) {
  bool bHasExtension = false;
  const EOutputFormat nByName = FormatOfName(strOutput, &bHasExtension);
  if (nAsked != FORMAT_BY_NAME) {
    // An unknown ending does not contradict the asked format: with PNG asked for, "x.dat" is
    // accepted but "x.dcm" is refused.
    if (nByName != FORMAT_BY_NAME && nByName != nAsked) {
      *pError = FormatText("\"%s\" names a .%s file, but --format says %s", strOutput.c_str(),
                           FormatName(nByName), FormatName(nAsked));
      return false;
    }
    *pFormat = nAsked;
    return true;
  }
  if (nByName != FORMAT_BY_NAME) {
    *pFormat = nByName;
    return true;
  }
  struct stat info;
  // stat() follows links, so a link to a device counts as one. A known ending has already decided
  // the format by now, even for a FIFO.
  const bool bDevice = IsStandardOutput(strOutput) || (::stat(strOutput.c_str(), &info) == 0 &&
                                                       (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)));
  if (!bHasExtension && (bDevice || bFolder)) {
    *pFormat = FORMAT_PNG;
    return true;
  }
  *pError =
      FormatText("\"%s\": unknown output format; name it .png, .dcm, .nii or .nii.gz (or give --format)",
                 strOutput.c_str());
  return false;
}

// Both vectors are read with the same index, so vecPictures needs an entry for each name. A
// replaced file holds one of the eight slots in PendingFile.cpp from Open to Commit, so a ninth
// such name makes Open fail.
bool WritePngOutputs(const std::vector<std::string>& vecNames, const std::vector<tagPngPicture>& vecPictures,
                     std::string* pError) {
  std::vector<CPendingFile> vecFiles(vecNames.size());
  for (std::size_t i = 0; i < vecNames.size(); ++i) {
    if (!vecFiles[i].Open(vecNames[i], pError)) {
      return false;
    }
  }
  // With "a.png" and "-", the first pass fills and closes the temporary for a.png and the second
  // writes standard output, so a full disk shows before anything irrevocable is sent.
  for (const bool bInPlace : {false, true}) {
    for (std::size_t i = 0; i < vecNames.size(); ++i) {
      if ((vecFiles[i].Kind() != CPendingFile::KIND_REPLACED) != bInPlace) {
        continue;
      }
      std::string strReason;
      if (!WritePng(vecFiles[i].Stream(), vecPictures[i], &strReason)) {
        *pError = FormatText("cannot write \"%s\": %s", vecNames[i].c_str(), strReason.c_str());
        return false;
      }
      if (!vecFiles[i].Close(pError)) {
        return false;
      }
    }
  }
  // The file whose Commit fails drops its own temporary, and later ones go with the vector. Those
  // before it already have their names, so they are withdrawn.
  for (std::size_t i = 0; i < vecFiles.size(); ++i) {
    if (!vecFiles[i].Commit(pError)) {
      for (std::size_t j = 0; j < i; ++j) {
        vecFiles[j].Withdraw();
      }
      return false;
    }
  }
  return true;
}

bool EncodePng(const tagPngPicture& picture, std::string* pBytes, std::string* pError) {
  char* pBuffer = nullptr;
  std::size_t nSize = 0;
  std::FILE* pFile = ::open_memstream(&pBuffer, &nSize);
  if (pFile == nullptr) {
    *pError = "out of memory for a PNG";
    return false;
  }
  const bool bWritten = WritePng(pFile, picture, pError);
  // pBuffer and nSize are valid only after a flush or close, so fclose() comes before they are
  // read. It also runs after a failed WritePng, to release the stream.
  const bool bClosed = std::fclose(pFile) == 0;
  if (bWritten && bClosed) {
    pBytes->assign(pBuffer, nSize);
  } else if (bWritten) {
    *pError = "out of memory for a PNG";
  }
  std::free(pBuffer);
  return bWritten && bClosed;
}

bool WriteWithOverview(const std::function<bool(std::string*)>& fnWrite, const std::function<void()>& fnUndo,
                       const std::string& strOverview, const tagPngPicture& overview, std::string* pError) {
  if (strOverview.empty()) {
    return fnWrite(pError);
  }
  CPendingFile file;
  if (!file.Open(strOverview, pError)) {
    return false;
  }
  const bool bInPlace = file.Kind() != CPendingFile::KIND_REPLACED;
  // What is written in place cannot be taken back, so it waits for the
  // main output.
  if (bInPlace && !fnWrite(pError)) {
    return false;
  }
  std::string strReason;
  // With an in-place overview the main output is already written, so a failure from here on must
  // undo it. With a replaced one it has not been started.
  if (!WritePng(file.Stream(), overview, &strReason)) {
    *pError = FormatText("cannot write \"%s\": %s", strOverview.c_str(), strReason.c_str());
    if (bInPlace) fnUndo();
    return false;
  }
  if (!file.Close(pError)) {
    if (bInPlace) fnUndo();
    return false;
  }
  if (bInPlace) {
    return true;
  }
  // The overview is complete and closed here, so only its rename can still fail once the main
  // output exists.
  if (!fnWrite(pError)) {
    return false;
  }
  if (!file.Commit(pError)) {
    fnUndo();
    return false;
  }
  return true;
}

bool WriteToOutput(const std::string& strOutput,
                   const std::function<bool(const std::string&, std::string*)>& fnWrite,
                   std::string* pError) {
  if (!IsStandardOutput(strOutput)) {
    return fnWrite(strOutput, pError);
  }
  std::error_code ec;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
  std::string strTemplate =
      ((ec ? std::filesystem::path("/tmp") : temporary) / "mpr-reslice-XXXXXX").string();
  if (::mkdtemp(strTemplate.data()) == nullptr) {
    *pError = "cannot make a temporary folder for standard output";
    return false;
  }
  const std::filesystem::path folder(strTemplate);
  const std::string strFile = (folder / "output").string();
  bool bDone = fnWrite(strFile, pError);
  if (bDone) {
    std::ifstream in(strFile, std::ios::binary);
    const std::string strBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CPendingFile file;
    bDone = in.good() || in.eof();
    if (!bDone) {
      *pError = "cannot read back the temporary output";
    } else {
      bDone = file.Open(strOutput, pError);
      if (bDone && std::fwrite(strBytes.data(), 1, strBytes.size(), file.Stream()) != strBytes.size()) {
        *pError = FormatText("cannot write \"%s\"", strOutput.c_str());
        bDone = false;
      }
      bDone = bDone && file.Close(pError) && file.Commit(pError);
    }
  }
  // Runs after success and failure alike; a failed removal does not change the result.
  std::filesystem::remove_all(folder, ec);
  return bDone;
}

}  // namespace mprtool
