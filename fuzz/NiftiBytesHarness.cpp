// Raw bytes as a NIfTI file, written to a private temporary file (libnifti
// reads only named files) and read as the tool reads one: the volume's size
// from the header first, then the volume when it is within the budget the
// tool would give it. The first byte chooses plain or gzip reading.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <mpr/series/NiftiFile.h>

#include "FuzzSupport.h"
#include "Harnesses.h"

namespace mpr_fuzz {
namespace {

// The decoded size the harness lets one input take, as --max-memory would.
constexpr double kBudget = 16.0 * 1024 * 1024;

// A file of the bytes that only this process knows, removed when done.
class CPrivateFile {
 public:
  CPrivateFile(const std::uint8_t* pData, std::size_t nSize, bool bGzip) {
    const char* lpszDir = std::getenv("TMPDIR");
    m_strPath = std::string(lpszDir != nullptr && *lpszDir != '\0' ? lpszDir : "/tmp") + "/mpr-fuzz-XXXXXX" +
                (bGzip ? ".nii.gz" : ".nii");
    const int nFd = ::mkstemps(&m_strPath[0], bGzip ? 7 : 4);
    MPR_FUZZ_CHECK(nFd >= 0);
    std::size_t nDone = 0;
    while (nDone < nSize) {
      const ssize_t nWritten = ::write(nFd, pData + nDone, nSize - nDone);
      MPR_FUZZ_CHECK(nWritten > 0);
      nDone += static_cast<std::size_t>(nWritten);
    }
    ::close(nFd);
  }
  ~CPrivateFile() { ::unlink(m_strPath.c_str()); }
  CPrivateFile(const CPrivateFile&) = delete;
  CPrivateFile& operator=(const CPrivateFile&) = delete;

  const std::string& Path() const { return m_strPath; }

 private:
  std::string m_strPath;
};

}  // namespace

int NiftiBytesHarness(const std::uint8_t* pData, std::size_t nSize) {
  if (nSize < 1) {
    return 0;
  }
  const CPrivateFile file(pData + 1, nSize - 1, (pData[0] & 1) != 0);
  double dBytes = 0;
  std::string strError;
  if (!mpr::series::NiftiVolumeBytes(file.Path(), &dBytes, &strError)) {
    MPR_FUZZ_CHECK(!strError.empty());
    return 0;
  }
  MPR_FUZZ_CHECK(dBytes >= 0);
  if (dBytes > kBudget) {
    return 0;
  }
  mpr::series::NiftiVolume volume;
  if (!mpr::series::ReadNiftiFile(file.Path(), pData[0] >> 1 & 1, &volume, &strError)) {
    MPR_FUZZ_CHECK(!strError.empty());
    return 0;
  }
  MPR_FUZZ_CHECK(volume.volumes >= 1 && !volume.slices.empty());
  for (const mpr::series::Slice& slice : volume.slices) {
    const mpr::series::SliceHeader& h = slice.header;
    MPR_FUZZ_CHECK(slice.pixels.size() ==
                   static_cast<std::size_t>(h.columns) * static_cast<std::size_t>(h.rows));
  }
  return 0;
}

}  // namespace mpr_fuzz
