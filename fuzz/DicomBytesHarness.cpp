// Raw bytes as a DICOM file, read from memory as the tool reads a file: the
// header first, then the slice when its decoded size is within the budget
// the tool would give it, or the multi-frame reading within that budget.
// Whatever the bytes, each reader refuses with a reason or returns what it
// documents.
#include <assert.h>
#include <setjmp.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <mpr/series/DicomFile.h>
#include <mpr/series/MultiFrame.h>

#include "FuzzSupport.h"
#include "Harnesses.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define MPR_FUZZ_LSAN 1
#endif
#endif

namespace {

// GDCM checks some malformed files with assertions, which end the process;
// the tool survives them by reading in a process of its own. Here an
// assertion from GDCM jumps back to the harness instead, so that a run goes
// on past what the tool already survives to what it would not. (The jump
// abandons the frames in between, their memory included.)
sigjmp_buf s_assertion;
bool s_reading = false;

}  // namespace

extern "C" void __assert_fail(const char* assertion, const char* file, unsigned int line,
                              const char* function) noexcept {
  if (!s_reading) {
    std::fprintf(stderr, "%s:%u: %s: assertion %s failed\n", file, line, function, assertion);
    std::abort();
  }
  siglongjmp(s_assertion, 1);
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

void ReadAll(const std::string& bytes) {
  std::string error;
  mpr::series::SliceHeader header;
  const mpr::series::FileKind kind = mpr::series::ReadDicomHeaderBytes(bytes, "input.dcm", &header, &error);
  MPR_FUZZ_CHECK(kind != mpr::series::FileKind::kUnreadable || !error.empty());
  if (kind != mpr::series::FileKind::kSlice) {
    return;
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
    return;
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
}

}  // namespace

int DicomBytesHarness(const std::uint8_t* pData, std::size_t nSize) {
  const std::string bytes(reinterpret_cast<const char*>(pData), nSize);
#if defined(MPR_FUZZ_LSAN)
  // What an assertion abandons on GDCM's side is not a leak of ours.
  __lsan_disable();
#endif
  s_reading = true;
  if (sigsetjmp(s_assertion, 0) == 0) {
    ReadAll(bytes);
  }
  s_reading = false;
#if defined(MPR_FUZZ_LSAN)
  __lsan_enable();
#endif
  return 0;
}

}  // namespace mpr_fuzz
