/*
 * Cuts a multipart body into its parts while the bytes arrive and hands each part to a sink, with
 * the boundary taken beforehand from the Content-Type. Feed appends to pending_ and repeats Step
 * until it can go no further; Step erases what it has dealt with, so that only an undecided tail
 * waits for the next read. The states run from preamble through delimiter, headers and body, and
 * back to the delimiter for each further part, until a closing "--". Finish belongs after the last
 * Feed, since only the state reached by then tells a whole body from a cut one.
 */
#include "MultipartReader.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace mpr::series {
namespace {

std::string Lower(std::string text) {
  // tolower is undefined for negative values other than EOF, so each char is taken as an unsigned
  // one.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    return std::string();
  }
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// RFC 2046's bchars, which a boundary is made of (a space not last).
bool IsBoundary(const std::string& boundary) {
  if (boundary.empty() || boundary.size() > 70 || boundary.back() == ' ') {
    return false;
  }
  static const std::string kOther = "'()+_,-./:=? ";
  return std::all_of(boundary.begin(), boundary.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || kOther.find(c) != std::string::npos;
  });
}

// The value of one parameter after its '=': a token, or a quoted string
// with its escapes undone. *at is left after it.
std::string ParameterValue(const std::string& text, std::size_t* at) {
  std::size_t i = *at;
  std::string value;
  if (i < text.size() && text[i] == '"') {
    // Stepping over the backslash keeps an escaped quote from ending the value: "a\"b" gives a"b.
    // If the closing quote is missing, the rest of the text is the value, and the min below keeps
    // *at within the text.
    for (++i; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] == '\\' && i + 1 < text.size()) {
        ++i;
      }
      value.push_back(text[i]);
    }
    *at = std::min(text.size(), i + 1);
    return value;
  }
  const std::size_t end = std::min(text.find(';', i), text.size());
  *at = end;
  return Trimmed(text.substr(i, end - i));
}

}  // namespace

bool ParseMultipartType(const std::string& contentType, std::string* boundary, std::string* type,
                        std::string* error) {
  if (contentType.size() > 4096) {
    *error = "its Content-Type is over 4 KiB long";
    return false;
  }
  const std::size_t semicolon = contentType.find(';');
  const std::string media = Lower(Trimmed(contentType.substr(0, semicolon)));
  if (media.rfind("multipart/", 0) != 0) {
    *error = "its Content-Type is \"" + contentType + "\", not multipart";
    return false;
  }
  boundary->clear();
  type->clear();
  std::size_t at = semicolon;
  // Each pass starts with at on a ';'. ParameterValue has already moved past a quoted value, so a
  // ';' inside quotes starts no new parameter. Of a name given twice the last value counts.
  while (at != std::string::npos && at < contentType.size()) {
    ++at;  // past the ';'
    const std::size_t equals = contentType.find('=', at);
    if (equals == std::string::npos) {
      break;
    }
    const std::string name = Lower(Trimmed(contentType.substr(at, equals - at)));
    at = equals + 1;
    while (at < contentType.size() && (contentType[at] == ' ' || contentType[at] == '\t')) {
      ++at;
    }
    const std::string value = ParameterValue(contentType, &at);
    if (name == "boundary") {
      *boundary = value;
    } else if (name == "type") {
      *type = Lower(value);
    }
    at = contentType.find(';', at);
  }
  if (!IsBoundary(*boundary)) {
    *error = boundary->empty() ? "its multipart Content-Type names no boundary"
                               : "its multipart boundary is not 1 to 70 allowed characters";
    return false;
  }
  return true;
}

MultipartReader::MultipartReader(std::string boundary, MultipartSink* sink)
    : delimiter_("\r\n--" + std::move(boundary)), sink_(sink), pending_("\r\n") {
  // The first boundary may open the body without a line break before it;
  // the CRLF put in front makes it look like every other one.
}

bool MultipartReader::Fail(const std::string& reason) {
  // The first reason stays; a later failure does not replace it. The false returned lets a caller
  // fail and return in one statement.
  if (state_ != State::kFailed) {
    error_ = reason;
    state_ = State::kFailed;
  }
  return false;
}

// headerEnd is where the blank line's CRLFs begin in pending_; 0 means no headers, and the sink
// gets an empty type. Nothing is erased here: Step does that once the sink has accepted the part.
bool MultipartReader::StartPart(std::size_t headerEnd) {
  std::string contentType;
  std::size_t line = 0;
  while (line < headerEnd) {
    std::size_t end = pending_.find("\r\n", line);
    end = end == std::string::npos || end > headerEnd ? headerEnd : end;
    const std::string header = pending_.substr(line, end - line);
    const std::size_t colon = header.find(':');
    if (colon != std::string::npos && Lower(Trimmed(header.substr(0, colon))) == "content-type") {
      contentType = Trimmed(header.substr(colon + 1));
    }
    line = end + 2;
  }
  std::string reason;
  if (!sink_->BeginPart(contentType, &reason)) {
    return Fail(reason);
  }
  return true;
}

// One step of taking pending_ apart; *progressed false when it needs more
// bytes to go on.
bool MultipartReader::Step(bool* progressed) {
  *progressed = false;
  std::string reason;
  switch (state_) {
    case State::kPreamble: {
      const std::size_t found = pending_.find(delimiter_);
      if (found == std::string::npos) {
        // Keep what may be the start of a delimiter cut by the read.
        const std::size_t keep = std::min(pending_.size(), delimiter_.size() - 1);
        // For the boundary abc the delimiter is CRLF--abc, 7 bytes, so the last 6 stay; the rest
        // is dropped and counted.
        preamble_ += pending_.size() - keep;
        pending_.erase(0, pending_.size() - keep);
        if (preamble_ > kMaxPreambleBytes) {
          return Fail("no boundary in the first 64 KiB of the multipart answer");
        }
        return true;
      }
      pending_.erase(0, found + delimiter_.size());
      state_ = State::kAfterDelimiter;
      *progressed = true;
      return true;
    }
    case State::kAfterDelimiter: {
      // "--" closes the body; else optional white space, then CRLF.
      if (pending_.size() < 2) {
        return true;
      }
      if (pending_.compare(0, 2, "--") == 0) {
        // *progressed stays false, so Feed's loop ends here.
        state_ = State::kDone;
        pending_.clear();
        return true;
      }
      const std::size_t text = pending_.find_first_not_of(" \t");
      // Two bytes must follow the white space before the line break can be judged; a lone CR waits
      // for the next read.
      if (text == std::string::npos || pending_.size() - text < 2) {
        if (pending_.size() > kMaxHeaderBytes) {
          return Fail("a multipart boundary is followed by a line that never ends");
        }
        return true;
      }
      if (pending_.compare(text, 2, "\r\n") != 0) {
        return Fail("a multipart boundary is followed by something other than a line break");
      }
      pending_.erase(0, text + 2);
      state_ = State::kHeaders;
      *progressed = true;
      return true;
    }
    case State::kHeaders: {
      // No headers at all: the body starts after the blank line at once.
      const std::size_t end = pending_.compare(0, 2, "\r\n") == 0 ? 0 : pending_.find("\r\n\r\n");
      if (end == std::string::npos) {
        if (pending_.size() > kMaxHeaderBytes) {
          return Fail("a part's headers run over 16 KiB");
        }
        return true;
      }
      // The limit above covers headers still incomplete; this one covers headers that came whole
      // in a single read.
      if (end > kMaxHeaderBytes) {
        return Fail("a part's headers run over 16 KiB");
      }
      if (!StartPart(end)) {
        return false;
      }
      // Without headers only one CRLF goes; otherwise the headers and the 4 bytes of the two CRLFs
      // after them.
      pending_.erase(0, end == 0 ? 2 : end + 4);
      state_ = State::kBody;
      *progressed = true;
      return true;
    }
    case State::kBody: {
      const std::size_t found = pending_.find(delimiter_);
      // With no delimiter in sight, all but its length less one is passed on: of 100 bytes and a
      // 7-byte delimiter, 94 go to the sink and 6 wait.
      const std::size_t take = found != std::string::npos
                                   ? found
                                   : pending_.size() - std::min(pending_.size(), delimiter_.size() - 1);
      if (take > 0 && !sink_->PartBytes(pending_.data(), take, &reason)) {
        return Fail(reason);
      }
      if (found == std::string::npos) {
        pending_.erase(0, take);
        return true;
      }
      pending_.erase(0, found + delimiter_.size());
      if (!sink_->EndPart(&reason)) {
        return Fail(reason);
      }
      ++parts_;
      state_ = State::kAfterDelimiter;
      *progressed = true;
      return true;
    }
    case State::kDone:
      // The epilogue after the closing boundary means nothing.
      pending_.clear();
      return true;
    case State::kFailed:
      return false;
  }
  return false;
}

bool MultipartReader::Feed(const char* data, std::size_t size) {
  // Both states are checked before the append, so pending_ does not grow once reading has ended.
  if (state_ == State::kFailed) {
    return false;
  }
  if (state_ == State::kDone) {
    return true;
  }
  pending_.append(data, size);
  bool progressed = true;
  // One read can hold several parts, so Step repeats until it needs more bytes.
  while (progressed) {
    if (!Step(&progressed)) {
      return false;
    }
  }
  return true;
}

bool MultipartReader::Finish() {
  // Any state but kDone is an error, and Fail makes it lasting: a second Finish gives false with
  // the same reason.
  switch (state_) {
    case State::kDone:
      return true;
    case State::kFailed:
      return false;
    case State::kPreamble:
      return Fail("the multipart answer holds no boundary");
    case State::kBody:
      return Fail("the multipart answer ends inside a part: it was cut short, or its boundary never closes");
    default:
      return Fail("the multipart answer ends without its closing boundary");
  }
}

}  // namespace mpr::series
