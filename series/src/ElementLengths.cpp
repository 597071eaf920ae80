#include "ElementLengths.h"

#include <cstring>
#include <fstream>
#include <limits>

#include <mpr/series/Text.h>

namespace mpr::series::detail {
namespace {

constexpr std::uint32_t kUndefined = 0xFFFFFFFFu;
constexpr std::uint16_t kItemGroup = 0xFFFE;
constexpr std::uint16_t kItem = 0xE000;
constexpr std::uint16_t kItemEnd = 0xE00D;
constexpr std::uint16_t kSequenceEnd = 0xE0DD;
// Real files nest a handful of sequences; a file nesting hundreds is built
// to exhaust whoever follows it.
constexpr int kMaxDepth = 64;

enum class Syntax { kImplicitLittle, kExplicitLittle, kExplicitBig };

bool LongLengthVr(const char vr[2]) {
  static const char* const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                      "SV", "UC", "UN", "UR", "UT", "UV"};
  for (const char* v : kLong) {
    if (vr[0] == v[0] && vr[1] == v[1]) {
      return true;
    }
  }
  return false;
}

bool KnownVr(const char vr[2]) {
  static const char* const kShort[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FL", "FD", "IS", "LO",
                                       "LT", "PN", "SH", "SL", "SS", "ST", "TM", "UI", "UL", "US"};
  if (LongLengthVr(vr)) {
    return true;
  }
  for (const char* v : kShort) {
    if (vr[0] == v[0] && vr[1] == v[1]) {
      return true;
    }
  }
  return false;
}

// One element's header: tag, VR (when explicit) and length.
struct Header {
  std::uint16_t group = 0;
  std::uint16_t element = 0;
  char vr[2] = {0, 0};
  std::uint32_t length = 0;
};

class Walk {
 public:
  Walk(std::istream& in, std::uint64_t size, const std::string& name) : in_(in), size_(size), name_(name) {}

  // False with reason_ set once a length is refused or the structure
  // breaks off (GDCM's attempts to recover from a broken structure read
  // lengths out of whatever follows); true otherwise.
  bool Run(PixelDataItems* pixels) {
    pixels_ = pixels;
    std::uint64_t start = 0;
    char magic[4];
    if (Read(128, magic, 4) && std::memcmp(magic, "DICM", 4) == 0) {
      start = 132;
    }
    // A bare data set begins with group 0002 or 0008 (as GDCM reads it,
    // little endian); of anything else GDCM guesses the byte order and the
    // encoding, and its guess finds other lengths than the walk would.
    if (start == 0) {
      unsigned char b[2];
      if (!Read(0, reinterpret_cast<char*>(b), 2) || (U16(b, false) != 0x0002 && U16(b, false) != 0x0008)) {
        reason_ = FormatText("%s does not begin as a DICOM file or data set does", name_.c_str());
        return false;
      }
    }
    std::uint64_t at = start;
    Syntax syntax = Syntax::kExplicitLittle;
    if (!ReadMeta(&at, &syntax)) {
      return reason_.empty();
    }
    // A Part 10 file says how its data set is encoded; without that GDCM
    // guesses, and a wrong guess reads lengths out of values.
    if (start != 0 && pixels_->transferSyntax.empty()) {
      reason_ = FormatText("%s: its file meta information is damaged (no transfer syntax)", name_.c_str());
      return false;
    }
    WalkDataSet(&at, size_, syntax, 0, false);
    return reason_.empty();
  }

  const std::string& reason() const { return reason_; }

 private:
  bool Read(std::uint64_t at, char* out, std::size_t count) {
    if (at > size_ || size_ - at < count) {
      return false;
    }
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(at));
    return static_cast<bool>(in_.read(out, static_cast<std::streamsize>(count)));
  }

  static std::uint16_t U16(const unsigned char* b, bool big) {
    return big ? static_cast<std::uint16_t>(b[0] << 8 | b[1]) : static_cast<std::uint16_t>(b[1] << 8 | b[0]);
  }
  static std::uint32_t U32(const unsigned char* b, bool big) {
    return big ? (std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3])
               : (std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[1]} << 8 | b[0]);
  }

  // Reads the header at *at in the given syntax. False at the end of the
  // stream, and (strict) with reason_ set for an explicit element of no
  // known VR, which then reads as implicit.
  bool ReadHeader(std::uint64_t* at, Syntax syntax, Header* h, bool strict = true) {
    unsigned char b[12];
    if (!Read(*at, reinterpret_cast<char*>(b), 8)) {
      return false;
    }
    const bool big = syntax == Syntax::kExplicitBig;
    h->group = U16(b, big);
    h->element = U16(b + 2, big);
    h->vr[0] = h->vr[1] = 0;
    // An element of no known VR in an explicit data set sends GDCM into
    // its recoveries: it rereads the data set as mixed explicit and
    // implicit, as explicit with short lengths throughout, or a big-endian
    // one as little endian, and each reading finds other lengths than the
    // walk would. Such a file is refused here instead.
    const bool known = KnownVr(reinterpret_cast<const char*>(b + 4));
    if (strict && syntax != Syntax::kImplicitLittle && h->group != kItemGroup && !known) {
      reason_ = FormatText("%s: its element (%04X,%04X) has no valid VR though the file says it has VRs",
                           name_.c_str(), h->group, h->element);
      return false;
    }
    // Items and delimiters have no VR in any syntax; the meta group may be
    // implicit (GDCM reads it so).
    if (h->group == kItemGroup || syntax == Syntax::kImplicitLittle || !known) {
      h->length = U32(b + 4, big);
      *at += 8;
      return true;
    }
    h->vr[0] = static_cast<char>(b[4]);
    h->vr[1] = static_cast<char>(b[5]);
    if (!LongLengthVr(h->vr)) {
      h->length = U16(b + 6, big);
      *at += 8;
      return true;
    }
    if (!Read(*at + 8, reinterpret_cast<char*>(b + 8), 4)) {
      return false;
    }
    h->length = U32(b + 8, big);
    *at += 12;
    return true;
  }

  bool Refuse(const Header& h, std::uint64_t at, std::uint64_t end) {
    reason_ = FormatText("%s: its element (%04X,%04X) says %lu bytes, more than the %llu left in the file",
                         name_.c_str(), h.group, h.element, static_cast<unsigned long>(h.length),
                         static_cast<unsigned long long>(at < end ? end - at : 0));
    return false;
  }

  // Whether PhotometricInterpretation holds a value GDCM knows (or none):
  // GDCM asserts on any other. Sets reason_ when not.
  bool KnownPhotometric(std::uint64_t at, std::uint32_t length) {
    static const char* const kKnown[] = {
        "MONOCHROME1",  "MONOCHROME2",     "PALETTE COLOR",   "RGB",     "HSV",    "ARGB", "CMYK", "YBR_FULL",
        "YBR_FULL_422", "YBR_PARTIAL_422", "YBR_PARTIAL_420", "YBR_ICT", "YBR_RCT"};
    if (length > 64) {
      reason_ = FormatText("%s has a PhotometricInterpretation of %lu bytes", name_.c_str(),
                           static_cast<unsigned long>(length));
      return false;
    }
    std::string value(length, '\0');
    if (length > 0 && !Read(at, &value[0], length)) {
      return true;
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\0')) {
      value.pop_back();
    }
    if (value.empty()) {
      return true;
    }
    for (const char* known : kKnown) {
      if (value == known) {
        return true;
      }
    }
    reason_ = FormatText("%s has a PhotometricInterpretation GDCM does not know", name_.c_str());
    return false;
  }

  // SamplesPerPixel, Rows, Columns, BitsAllocated, BitsStored, HighBit and
  // PixelRepresentation.
  static bool IsFormatElement(std::uint16_t element) {
    return element == 0x0002 || element == 0x0010 || element == 0x0011 ||
           (element >= 0x0100 && element <= 0x0103);
  }

  void ReadFormatValue(std::uint64_t at, Syntax syntax, std::uint16_t element) {
    int* value = element == 0x0002   ? &pixels_->samplesPerPixel
                 : element == 0x0010 ? &pixels_->rows
                 : element == 0x0011 ? &pixels_->columns
                 : element == 0x0100 ? &pixels_->bitsAllocated
                                     : nullptr;
    unsigned char b[2];
    if (value != nullptr && Read(at, reinterpret_cast<char*>(b), 2)) {
      *value = U16(b, syntax == Syntax::kExplicitBig);
    }
  }

  // Whether a value of `length` bytes at `at` ends by `end`; a header that
  // itself ran past `end` leaves room for nothing.
  static bool Fits(std::uint64_t length, std::uint64_t at, std::uint64_t end) {
    return at <= end && length <= end - at;
  }

  bool BeginsWithItem(std::uint64_t at, std::uint32_t length, Syntax syntax) {
    unsigned char b[4];
    if (length < 8 || !Read(at, reinterpret_cast<char*>(b), 4)) {
      return false;
    }
    const bool big = syntax == Syntax::kExplicitBig;
    return U16(b, big) == kItemGroup && U16(b + 2, big) == kItem;
  }

  void Lost(std::uint64_t at) {
    reason_ =
        FormatText("%s: its elements break off near byte %llu (a sequence or pixel data item is damaged)",
                   name_.c_str(), static_cast<unsigned long long>(at));
  }

  // The file meta group (always explicit little endian, though GDCM also
  // takes it implicit) and the data set's syntax from its transfer syntax.
  bool ReadMeta(std::uint64_t* at, Syntax* syntax) {
    std::string transfer;
    while (true) {
      std::uint64_t next = *at;
      Header h;
      if (!ReadHeader(&next, Syntax::kExplicitLittle, &h, false) || h.group != 0x0002) {
        break;
      }
      if (h.length == kUndefined) {
        return false;
      }
      if (!Fits(h.length, next, size_)) {
        return Refuse(h, next, size_);
      }
      if (h.element == 0x0010 && h.length <= 64) {
        transfer.resize(h.length);
        if (!Read(next, &transfer[0], h.length)) {
          return false;
        }
        while (!transfer.empty() && (transfer.back() == '\0' || transfer.back() == ' ')) {
          transfer.pop_back();
        }
      }
      *at = next + h.length;
    }
    pixels_->transferSyntax = transfer;
    if (transfer == "1.2.840.10008.1.2") {
      *syntax = Syntax::kImplicitLittle;
    } else if (transfer == "1.2.840.10008.1.2.2") {
      *syntax = Syntax::kExplicitBig;
    } else if (transfer == "1.2.840.10008.1.2.1.99") {
      // Deflated: the stored lengths are those of the inflated data set.
      return false;
    } else if (transfer.empty()) {
      // A bare data set: explicit when the first element carries a VR.
      char b[8];
      *syntax = Read(*at, b, 8) && KnownVr(b + 4) ? Syntax::kExplicitLittle : Syntax::kImplicitLittle;
    }
    return true;
  }

  // The items of an undefined-length sequence or of encapsulated pixel
  // data, up to its delimiter; `fragments` when the items hold bytes, not
  // data sets.
  void WalkItems(std::uint64_t* at, std::uint64_t end, Syntax syntax, int depth, bool fragments,
                 PixelDataItems* top) {
    bool first = true;
    while (reason_.empty()) {
      Header h;
      if (!ReadHeader(at, syntax, &h) || h.group != kItemGroup) {
        Lost(*at);
        return;
      }
      // A delimiter's length is 0; GDCM reads one that says more as a
      // value, taking the memory first.
      if (h.element == kSequenceEnd) {
        if (!Fits(h.length, *at, end)) {
          Refuse(h, *at, end);
        }
        return;
      }
      if (h.element != kItem) {
        Lost(*at);
        return;
      }
      if (fragments) {
        if (h.length == kUndefined || !Fits(h.length, *at, end)) {
          Refuse(h, *at, end);
          return;
        }
        if (top != nullptr) {
          if (first) {
            top->offsetTableLength = h.length;
          } else {
            top->fragments.emplace_back(*at, h.length);
          }
        }
        first = false;
        *at += h.length;
        continue;
      }
      WalkItem(at, end, syntax, depth, h);
    }
  }

  // One item of a sequence: a data set of its stated length, or up to its
  // delimiter.
  void WalkItem(std::uint64_t* at, std::uint64_t end, Syntax syntax, int depth, const Header& h) {
    if (h.length == kUndefined) {
      WalkDataSet(at, end, syntax, depth + 1, true);
      return;
    }
    if (!Fits(h.length, *at, end)) {
      Refuse(h, *at, end);
      return;
    }
    std::uint64_t inner = *at;
    WalkDataSet(&inner, *at + h.length, syntax, depth + 1, false);
    *at += h.length;
  }

  // A data set's elements up to `end` (or an item delimiter when
  // `delimited`).
  void WalkDataSet(std::uint64_t* at, std::uint64_t end, Syntax syntax, int depth, bool delimited) {
    if (depth > kMaxDepth) {
      reason_ = FormatText("%s nests sequences more than %d deep", name_.c_str(), kMaxDepth);
      return;
    }
    while (reason_.empty() && *at < end) {
      Header h;
      if (!ReadHeader(at, syntax, &h)) {
        return;
      }
      if (h.group == kItemGroup) {
        if (delimited && h.element == kItemEnd) {
          if (!Fits(h.length, *at, end)) {
            Refuse(h, *at, end);
          }
          return;
        }
        Lost(*at);
        return;
      }
      if (depth == 0 && h.group == 0x0028 && IsFormatElement(h.element)) {
        // GDCM asserts (ending the process) on an image format value of
        // another VR than US.
        if (h.vr[0] != 0 && !(h.vr[0] == 'U' && h.vr[1] == 'S')) {
          reason_ = FormatText("%s: its element (0028,%04X) is stored as %c%c, not US", name_.c_str(),
                               h.element, h.vr[0], h.vr[1]);
          return;
        }
        if (h.length == 2) {
          ReadFormatValue(*at, syntax, h.element);
        }
        // More than four samples a pixel make GDCM assert.
        if (h.element == 0x0002 && pixels_->samplesPerPixel > 4) {
          reason_ = FormatText("%s has %d samples a pixel", name_.c_str(), pixels_->samplesPerPixel);
          return;
        }
      }
      if (depth == 0 && h.group == 0x0028 && h.element == 0x0004 && !KnownPhotometric(*at, h.length)) {
        return;
      }
      const bool isPixelData = h.group == 0x7FE0 && h.element == 0x0010;
      PixelDataItems* top = depth == 0 && isPixelData ? pixels_ : nullptr;
      if (h.length == kUndefined) {
        const bool sequence = (h.vr[0] == 'S' && h.vr[1] == 'Q') || (h.vr[0] == 'U' && h.vr[1] == 'N');
        const bool fragments = !sequence && (isPixelData || h.vr[0] != 0);
        if (top != nullptr) {
          top->found = true;
          top->encapsulated = true;
        }
        // An undefined-length UN holds an implicit little-endian sequence.
        const Syntax inner = h.vr[0] == 'U' && h.vr[1] == 'N' ? Syntax::kImplicitLittle : syntax;
        WalkItems(at, end, inner, depth, fragments, top);
        continue;
      }
      if (top != nullptr && !Fits(h.length, *at, end)) {
        top->found = true;
        top->offset = *at;
        top->length = *at <= end ? end - *at : 0;
        top->cutShort = true;
        return;
      }
      if (!Fits(h.length, *at, end)) {
        Refuse(h, *at, end);
        return;
      }
      if (top != nullptr) {
        top->found = true;
        top->offset = *at;
        top->length = h.length;
      }
      // GDCM reads a value of no VR (implicit) or of VR UN as a sequence
      // when it begins with an item, so its items' lengths count too.
      const bool unknown = h.vr[0] == 0 || (h.vr[0] == 'U' && h.vr[1] == 'N');
      if ((h.vr[0] == 'S' && h.vr[1] == 'Q') ||
          (unknown && !isPixelData && BeginsWithItem(*at, h.length, syntax))) {
        const Syntax innerSyntax = h.vr[0] == 'U' ? Syntax::kImplicitLittle : syntax;
        std::uint64_t inner = *at;
        const std::uint64_t innerEnd = *at + h.length;
        while (reason_.empty() && inner < innerEnd) {
          Header item;
          if (!ReadHeader(&inner, innerSyntax, &item) || item.group != kItemGroup || item.element != kItem) {
            Lost(inner);
            break;
          }
          WalkItem(&inner, innerEnd, innerSyntax, depth, item);
        }
      }
      *at += h.length;
    }
  }

  std::istream& in_;
  std::uint64_t size_;
  const std::string& name_;
  PixelDataItems* pixels_ = nullptr;
  std::string reason_;
};

}  // namespace

bool CheckElementLengths(std::istream& in, std::uint64_t size, const std::string& name,
                         PixelDataItems* pixels, std::string* reason) {
  PixelDataItems found;
  Walk walk(in, size, name);
  const bool fits = walk.Run(&found);
  in.clear();
  in.seekg(0);
  if (!fits) {
    *reason = walk.reason();
    return false;
  }
  *pixels = std::move(found);
  return true;
}

bool CheckFileElementLengths(const std::string& path, const std::string& name, PixelDataItems* pixels,
                             std::string* reason) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return true;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) {
    return true;
  }
  return CheckElementLengths(in, static_cast<std::uint64_t>(size), name, pixels, reason);
}

bool CheckRleFragments(std::istream& in, const PixelDataItems& pixels, const std::string& name,
                       std::string* reason) {
  if (pixels.transferSyntax != "1.2.840.10008.1.2.5" || !pixels.found) {
    return true;
  }
  const int bits = pixels.bitsAllocated;
  const int samples = pixels.samplesPerPixel < 0 ? 1 : pixels.samplesPerPixel;
  if (!pixels.encapsulated || pixels.rows < 1 || pixels.columns < 1 ||
      (bits != 8 && bits != 16 && bits != 32) || (samples != 1 && samples != 3)) {
    *reason =
        FormatText("%s: its RLE data are of an image format that is not read (%d x %d, %d bits, %d samples)",
                   name.c_str(), pixels.columns, pixels.rows, bits, samples);
    return false;
  }
  const int segments = samples * bits / 8;
  const std::uint64_t segmentBytes =
      static_cast<std::uint64_t>(pixels.rows) * static_cast<std::uint64_t>(pixels.columns);
  std::vector<unsigned char> data;
  for (std::uint64_t f = 0; f < pixels.fragments.size(); ++f) {
    const auto& fragment = pixels.fragments[f];
    const std::uint64_t length = fragment.second;
    data.resize(length);
    in.clear();
    in.seekg(static_cast<std::streamoff>(fragment.first));
    if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(length))) {
      return true;
    }
    const auto u32 = [&](std::size_t i) {
      return std::uint32_t{data[i]} | std::uint32_t{data[i + 1]} << 8 | std::uint32_t{data[i + 2]} << 16 |
             std::uint32_t{data[i + 3]} << 24;
    };
    const auto refuse = [&](const char* what) {
      *reason = FormatText("%s: the RLE data of frame %llu %s", name.c_str(),
                           static_cast<unsigned long long>(f) + 1, what);
      return false;
    };
    if (length < 64) {
      return refuse("are shorter than their header");
    }
    if (u32(0) != static_cast<std::uint32_t>(segments)) {
      return refuse(FormatText("hold %lu segments, not the %d of the image",
                               static_cast<unsigned long>(u32(0)), segments)
                        .c_str());
    }
    for (int s = 0; s < segments; ++s) {
      const std::uint64_t begin = u32(4 + 4 * static_cast<std::size_t>(s));
      const std::uint64_t stop = s + 1 < segments ? u32(8 + 4 * static_cast<std::size_t>(s)) : length;
      if (begin < 64 || begin > stop || stop > length) {
        return refuse("place their segments outside the fragment or out of order");
      }
      // PackBits: a count byte n, then n + 1 literal bytes (n >= 0) or one
      // byte repeated 1 - n times (n < 0; -128 is nothing). One byte after
      // the full segment is the padding to an even length.
      std::uint64_t out = 0;
      std::uint64_t i = begin;
      while (i < stop && !(out >= segmentBytes && i + 1 == stop)) {
        const auto n = static_cast<signed char>(data[i++]);
        if (n >= 0) {
          out += static_cast<std::uint64_t>(n) + 1;
          i += static_cast<std::uint64_t>(n) + 1;
          if (i > stop) {
            return refuse("end inside a literal run");
          }
        } else if (n != -128) {
          out += static_cast<std::uint64_t>(1 - n);
          if (++i > stop) {
            return refuse("end inside a repeated run");
          }
        }
      }
      if (out > segmentBytes) {
        return refuse("overrun the frame: a segment decodes to more bytes than the frame holds");
      }
      if (out < segmentBytes) {
        return refuse("end early: a segment decodes to fewer bytes than the frame holds");
      }
    }
  }
  return true;
}

}  // namespace mpr::series::detail
