#include "PendingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <mpr/series/Text.h>

namespace mprtool {

using mpr::series::FormatText;

CPendingFile::~CPendingFile() { Discard(); }

void CPendingFile::Discard() {
  if (m_pFile != nullptr) {
    std::fclose(m_pFile);
    m_pFile = nullptr;
  }
  if (!m_bCommitted && !m_strTemporary.empty()) {
    ::unlink(m_strTemporary.c_str());
  }
  m_strTemporary.clear();
}

bool CPendingFile::Open(const std::string& strFinal, std::string* pError) {
  Discard();
  m_bCommitted = false;
  m_strFinal = strFinal;
  // Beside the final file, so that the rename stays within one file system;
  // hidden, so that a listing during the run does not show it.
  const std::size_t nSlash = strFinal.find_last_of('/');
  const std::string strFolder = nSlash == std::string::npos ? std::string() : strFinal.substr(0, nSlash + 1);
  const std::string strName = nSlash == std::string::npos ? strFinal : strFinal.substr(nSlash + 1);
  if (strName.empty()) {
    *pError = FormatText("cannot write \"%s\": it names a folder, not a file", strFinal.c_str());
    return false;
  }
  std::string strTemplate = strFolder + "." + strName + ".XXXXXX";
  std::vector<char> vecName(strTemplate.begin(), strTemplate.end());
  vecName.push_back('\0');
  const int nFd = ::mkstemp(vecName.data());
  if (nFd < 0) {
    *pError = FormatText("cannot write \"%s\": %s", strFinal.c_str(), std::strerror(errno));
    return false;
  }
  m_strTemporary = vecName.data();
  m_pFile = ::fdopen(nFd, "wb");
  if (m_pFile == nullptr) {
    *pError = FormatText("cannot write \"%s\": %s", strFinal.c_str(), std::strerror(errno));
    ::close(nFd);
    Discard();
    return false;
  }
  return true;
}

bool CPendingFile::Close(std::string* pError) {
  if (m_pFile == nullptr) {
    *pError = FormatText("cannot write \"%s\": not open", m_strFinal.c_str());
    return false;
  }
  // mkstemp makes the file private; the result should look like any file
  // the user creates.
  const mode_t nMask = ::umask(0);
  ::umask(nMask);
  const bool bModeSet = ::fchmod(::fileno(m_pFile), 0666 & ~nMask) == 0;
  const bool bFlushed = std::fflush(m_pFile) == 0 && ::fsync(::fileno(m_pFile)) == 0;
  const int nFlushErrno = errno;
  const bool bClosed = std::fclose(m_pFile) == 0;
  m_pFile = nullptr;
  if (!bFlushed || !bClosed || !bModeSet) {
    *pError = FormatText("cannot write \"%s\": %s", m_strFinal.c_str(),
                         std::strerror(bFlushed ? errno : nFlushErrno));
    Discard();
    return false;
  }
  return true;
}

bool CPendingFile::Commit(std::string* pError) {
  if (m_pFile != nullptr || m_strTemporary.empty()) {
    *pError = FormatText("cannot write \"%s\": not closed", m_strFinal.c_str());
    return false;
  }
  if (std::rename(m_strTemporary.c_str(), m_strFinal.c_str()) != 0) {
    *pError = FormatText("cannot write \"%s\": %s", m_strFinal.c_str(), std::strerror(errno));
    Discard();
    return false;
  }
  m_bCommitted = true;
  m_strTemporary.clear();
  return true;
}

void CPendingFile::Withdraw() {
  if (m_bCommitted) {
    ::unlink(m_strFinal.c_str());
    m_bCommitted = false;
  }
}

}  // namespace mprtool
