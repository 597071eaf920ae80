// Raw bytes as a DICOM file, read from memory as the tool reads a file: the
// header first, then the slice when its decoded size is within the budget
// the tool would give it, and the multi-frame reading of the same bytes.
// Whatever the bytes, each reader refuses with a reason or returns what it
// documents.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <mpr/series/DicomFile.h>
#include <mpr/series/MultiFrame.h>

#include "FuzzSupport.h"
#include "Harnesses.h"

// GDCM checks some malformed files with assertions; the tool survives them
// by reading in a process of its own, which ends. Here an assertion from
// GDCM becomes an exception, which the readers turn into a reason, so that
// the run goes on past what the tool already survives.
extern "C" [[noreturn]] void __assert_fail(const char* assertion, const char* file, unsigned int line,
                                           const char* function) {
  (void)file;
  (void)line;
  (void)function;
  throw std::runtime_error(std::string("GDCM assertion: ") + assertion);
}

namespace mpr_fuzz {
namespace {

// The decoded size the harness lets one input take, as --max-memory would.
constexpr double kBudget = 16.0 * 1024 * 1024;

void CheckSlice(const mpr::series::Slice& slice) {
  const mpr::series::SliceHeader& h = slice.header;
  MPR_FUZZ_CHECK(slice.pixels.empty() || slice.pixels.size() == static_cast<std::size_t>(h.columns) *
                                                                    static_cast<std::size_t>(h.rows));
  MPR_FUZZ_CHECK(static_cast<long long>(slice.pixels.size()) <= mpr::series::kMaxSlicePixels);
}

}  // namespace

int DicomBytesHarness(const std::uint8_t* pData, std::size_t nSize) {
  const std::string bytes(reinterpret_cast<const char*>(pData), nSize);
  std::string error;
  mpr::series::SliceHeader header;
  const mpr::series::FileKind kind = mpr::series::ReadDicomHeaderBytes(bytes, "input.dcm", &header, &error);
  MPR_FUZZ_CHECK(kind != mpr::series::FileKind::kUnreadable || !error.empty());
  if (kind != mpr::series::FileKind::kSlice) {
    return 0;
  }
  if (header.frames <= 1) {
    if (static_cast<double>(mpr::series::DecodedBytes(header)) <= kBudget) {
      mpr::series::Slice slice;
      const mpr::series::FileKind read = mpr::series::ReadDicomBytes(bytes, "input.dcm", &slice, &error);
      MPR_FUZZ_CHECK(read == mpr::series::FileKind::kSlice || read == mpr::series::FileKind::kSkipped ||
                     !error.empty());
      if (read == mpr::series::FileKind::kSlice) {
        CheckSlice(slice);
      }
    }
    return 0;
  }
  mpr::series::MultiFrameVolume volume;
  if (mpr::series::ReadMultiFrameBytes(bytes, "input.dcm", 0, &volume, &error, kBudget)) {
    MPR_FUZZ_CHECK(volume.slices.size() == volume.content.size());
    MPR_FUZZ_CHECK(volume.volumes >= 1 && !volume.slices.empty());
    for (const mpr::series::Slice& slice : volume.slices) {
      CheckSlice(slice);
      MPR_FUZZ_CHECK(slice.header.frame >= 1);
    }
  } else {
    MPR_FUZZ_CHECK(!error.empty());
  }
  return 0;
}

}  // namespace mpr_fuzz
