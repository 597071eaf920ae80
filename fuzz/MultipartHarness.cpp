// The multipart reader a DICOMweb retrieval feeds a server's answer to:
// any body, cut into reads of any sizes, gives the same parts (or the same
// refusal) as the body read at once, never more bytes than it holds; and
// the Content-Type parser over any header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "FuzzSupport.h"
#include "Harnesses.h"
#include "MultipartReader.h"

namespace mpr_fuzz {
namespace {

using mpr::series::MultipartReader;
using mpr::series::MultipartSink;

// What a reading gave: each part's Content-Type and body.
struct Recorded : MultipartSink {
  std::vector<std::string> parts;
  bool open = false;
  bool BeginPart(const std::string& contentType, std::string* error) override {
    MPR_FUZZ_CHECK(!open);
    // A sink may refuse; this one refuses a part that says so.
    if (contentType == "refuse") {
      *error = "refused";
      return false;
    }
    parts.push_back(contentType + "|");
    open = true;
    return true;
  }
  bool PartBytes(const char* data, std::size_t size, std::string*) override {
    MPR_FUZZ_CHECK(open && size > 0);
    parts.back().append(data, size);
    return true;
  }
  bool EndPart(std::string*) override {
    MPR_FUZZ_CHECK(open);
    open = false;
    return true;
  }
};

struct Outcome {
  bool finished;
  std::string error;
  std::vector<std::string> parts;
};

Outcome Read(const std::string& boundary, const std::string& body, const std::vector<std::size_t>& reads) {
  Recorded sink;
  MultipartReader reader(boundary, &sink);
  std::size_t at = 0;
  bool fed = true;
  for (std::size_t k = 0; at < body.size() && fed; ++k) {
    const std::size_t size = k < reads.size() ? std::min(reads[k], body.size() - at) : body.size() - at;
    fed = reader.Feed(body.data() + at, size);
    at += size;
  }
  const bool finished = fed && reader.Finish();
  // A refusal stays one.
  if (!finished) {
    MPR_FUZZ_CHECK(!reader.Feed("x", 1) && !reader.error().empty());
  }
  return {finished, reader.error(), sink.parts};
}

}  // namespace

int MultipartHarness(const std::uint8_t* pData, std::size_t nSize) {
  CFuzzInput in(pData, nSize);
  static const char* const kBoundaries[] = {"b", "0f3c", "DICOMwebBoundary", "a-b_c.d"};
  const std::string boundary = kBoundaries[in.Byte() % 4];
  std::vector<std::size_t> reads;
  for (int i = in.Range(0, 8); i > 0; --i) {
    reads.push_back(static_cast<std::size_t>(in.Range(0, 300)));
  }
  std::string body;
  while (!in.IsExhausted()) {
    body.push_back(static_cast<char>(in.Byte()));
  }
  const Outcome whole = Read(boundary, body, {});
  const Outcome pieces = Read(boundary, body, reads);
  MPR_FUZZ_CHECK(whole.finished == pieces.finished);
  MPR_FUZZ_CHECK(whole.parts == pieces.parts || !whole.finished);
  std::size_t bytes = 0;
  for (const std::string& part : whole.parts) {
    bytes += part.size();
  }
  MPR_FUZZ_CHECK(bytes <= body.size() + whole.parts.size());
  std::string found, type, error;
  if (mpr::series::ParseMultipartType(body, &found, &type, &error)) {
    MPR_FUZZ_CHECK(!found.empty() && found.size() <= 70);
  } else {
    MPR_FUZZ_CHECK(!error.empty());
  }
  return 0;
}

}  // namespace mpr_fuzz
