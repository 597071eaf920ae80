// The parts of a multipart body (RFC 2046, as WADO-RS answers with
// multipart/related) taken apart as its bytes arrive, without holding more
// than one read's worth of them: a server decides how large its answer is,
// so nothing here grows with it.
#pragma once

#include <cstddef>
#include <string>

namespace mpr::series {

// Where the parts go. Each call may refuse (false, with a reason), which
// ends the reading.
class MultipartSink {
 public:
  virtual ~MultipartSink() = default;
  // A part begins; contentType is its Content-Type header ("" if none).
  virtual bool BeginPart(const std::string& contentType, std::string* error) = 0;
  // The next bytes of the part's body.
  virtual bool PartBytes(const char* data, std::size_t size, std::string* error) = 0;
  // The part's body is complete.
  virtual bool EndPart(std::string* error) = 0;
};

// The boundary and the type parameter of a Content-Type that names a
// multipart type. False with a reason for another type, a missing or
// malformed boundary (1 to 70 characters), or a header over 4 KiB.
bool ParseMultipartType(const std::string& contentType, std::string* boundary, std::string* type,
                        std::string* error);

class MultipartReader {
 public:
  // The most a part's headers may take, and the preamble before the first
  // boundary: far beyond what a server writes, far below what would hurt.
  static constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
  static constexpr std::size_t kMaxPreambleBytes = 64 * 1024;

  MultipartReader(std::string boundary, MultipartSink* sink);

  // Takes the next bytes of the body. False once the body is malformed or
  // the sink refused; error() says why, and every later call is false.
  bool Feed(const char* data, std::size_t size);
  // Whether the body ended with its closing boundary; false with error()
  // for a body cut short (a boundary that never closes, a part cut off).
  bool Finish();
  const std::string& error() const { return error_; }
  std::size_t parts() const { return parts_; }

 private:
  enum class State { kPreamble, kAfterDelimiter, kHeaders, kBody, kDone, kFailed };
  bool Fail(const std::string& reason);
  bool Step(bool* progressed);
  bool StartPart(std::size_t headerEnd);

  std::string delimiter_;  // CRLF "--" boundary
  MultipartSink* sink_;
  State state_ = State::kPreamble;
  std::string pending_;  // bytes not yet taken apart: at most one read and a delimiter's length
  std::size_t preamble_ = 0;
  std::size_t parts_ = 0;
  std::string error_;
};

}  // namespace mpr::series
