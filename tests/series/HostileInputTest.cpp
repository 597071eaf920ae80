// Files built to cost the reader more than they hold: lengths beyond the
// file, frame counts beyond the pixel data, RLE segments that overrun. Each
// row is a small file written byte by byte (GDCM's writer would put them
// right) and the refusal the reader owes it, or the image it must survive
// as.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <mpr/series/DicomFile.h>
#include <mpr/series/MultiFrame.h>

namespace mpr::series {
namespace {

namespace fs = std::filesystem;

constexpr char kExplicitLittle[] = "1.2.840.10008.1.2.1";
constexpr char kRle[] = "1.2.840.10008.1.2.5";
constexpr int kSide = 4;  // frames of 4 x 4 pixels, 16 bits
constexpr std::uint32_t kHugeLength = 0xFFFFFFF0u;

void Put16(std::string* out, std::uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string* out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// An explicit little-endian element; `length` overrides the value's own.
void Element(std::string* out, std::uint16_t group, std::uint16_t element, const char* vr, std::string value,
             std::int64_t length = -1) {
  if (value.size() % 2 != 0) {
    value.push_back(vr[0] == 'U' && vr[1] == 'I' ? '\0' : ' ');
  }
  Put16(out, group);
  Put16(out, element);
  out->append(vr, 2);
  const std::string vrText(vr, 2);
  const std::uint32_t stated =
      length < 0 ? static_cast<std::uint32_t>(value.size()) : static_cast<std::uint32_t>(length);
  if (vrText == "OB" || vrText == "OW" || vrText == "SQ" || vrText == "UN") {
    Put16(out, 0);
    Put32(out, stated);
  } else {
    Put16(out, stated);
  }
  out->append(value);
}

std::string Short(std::uint16_t v) {
  std::string s;
  Put16(&s, v);
  return s;
}

// Preamble, meta group and the image's attributes, up to the pixel data.
std::string Header(const char* transfer, const std::string& frames, int side = kSide) {
  std::string meta;
  Element(&meta, 0x0002, 0x0001, "OB", std::string("\0\1", 2));
  Element(&meta, 0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.1.1.7");
  Element(&meta, 0x0002, 0x0003, "UI", "1.2.826.0.1.3680043.2.1125.99.1");
  Element(&meta, 0x0002, 0x0010, "UI", transfer);
  std::string out(128, '\0');
  out += "DICM";
  std::string length;
  Put32(&length, static_cast<std::uint32_t>(meta.size()));
  Element(&out, 0x0002, 0x0000, "UL", length);
  out += meta;
  Element(&out, 0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7");
  Element(&out, 0x0008, 0x0018, "UI", "1.2.826.0.1.3680043.2.1125.99.1");
  Element(&out, 0x0028, 0x0002, "US", Short(1));
  Element(&out, 0x0028, 0x0004, "CS", "MONOCHROME2");
  if (!frames.empty()) {
    Element(&out, 0x0028, 0x0008, "IS", frames);
  }
  Element(&out, 0x0028, 0x0010, "US", Short(static_cast<std::uint16_t>(side)));
  Element(&out, 0x0028, 0x0011, "US", Short(static_cast<std::uint16_t>(side)));
  Element(&out, 0x0028, 0x0100, "US", Short(16));
  Element(&out, 0x0028, 0x0101, "US", Short(16));
  Element(&out, 0x0028, 0x0102, "US", Short(15));
  Element(&out, 0x0028, 0x0103, "US", Short(0));
  return out;
}

std::uint16_t Value(int frame, int pixel) { return static_cast<std::uint16_t>(1000 * frame + 7 * pixel); }

// Native pixel data of `framesHeld` frames of side x side pixels.
std::string Native(const std::string& framesSaid, int framesHeld, int side = kSide) {
  std::string pixels;
  for (int f = 0; f < framesHeld; ++f) {
    for (int i = 0; i < side * side; ++i) {
      Put16(&pixels, Value(f, i));
    }
  }
  std::string out = Header(kExplicitLittle, framesSaid, side);
  Element(&out, 0x7FE0, 0x0010, "OW", pixels);
  return out;
}

// One frame as RLE: two segments (high bytes, then low), each one literal
// run; `overrun` appends a repeated run past the frame's end to the first.
std::string RleFrame(int frame, bool overrun) {
  std::string segments[2];
  for (int s = 0; s < 2; ++s) {
    std::string& seg = segments[s];
    seg.push_back(static_cast<char>(kSide * kSide - 1));
    for (int i = 0; i < kSide * kSide; ++i) {
      const std::uint16_t v = Value(frame, i);
      seg.push_back(static_cast<char>(s == 0 ? v >> 8 : v & 0xFF));
    }
    if (overrun && s == 0) {
      seg.push_back(static_cast<char>(-3));
      seg.push_back('\x55');
    }
    if (seg.size() % 2 != 0) {
      seg.push_back('\0');
    }
  }
  std::string out;
  Put32(&out, 2);
  Put32(&out, 64);
  Put32(&out, static_cast<std::uint32_t>(64 + segments[0].size()));
  out.resize(64, '\0');
  return out + segments[0] + segments[1];
}

// Encapsulated pixel data: an empty offset table, then the fragments; a
// fragment given as kHugeLength states that length over a few bytes.
std::string Encapsulated(const std::string& framesSaid, const std::vector<std::string>& fragments,
                         bool huge_item = false) {
  std::string out = Header(kRle, framesSaid);
  Put16(&out, 0x7FE0);
  Put16(&out, 0x0010);
  out += "OB";
  Put16(&out, 0);
  Put32(&out, 0xFFFFFFFFu);
  Put16(&out, 0xFFFE);
  Put16(&out, 0xE000);
  Put32(&out, 0);
  for (const std::string& fragment : fragments) {
    Put16(&out, 0xFFFE);
    Put16(&out, 0xE000);
    Put32(&out, static_cast<std::uint32_t>(fragment.size()));
    out += fragment;
  }
  if (huge_item) {
    Put16(&out, 0xFFFE);
    Put16(&out, 0xE000);
    Put32(&out, kHugeLength);
    out += std::string(100, '\0');
  }
  Put16(&out, 0xFFFE);
  Put16(&out, 0xE0DD);
  Put32(&out, 0);
  return out;
}

// Encapsulated pixel data whose items break off after the offset table:
// GDCM, trying to recover, reads lengths out of what follows.
std::string BrokenItems() {
  std::string out = Encapsulated("", {});
  const std::size_t end = out.size() - 8;  // before the sequence delimiter
  return out.substr(0, end) + std::string("\x05\x06\x07\x08\x09\x0a\x0b\x0c\xfe\xff\xdd\xe0", 12) +
         std::string(4, '\0');
}

// Native pixel data of two frames stating 4 GB.
std::string HugePixelLength() {
  std::string out = Native("2", 2);
  const std::size_t lengthAt = out.size() - 2 * kSide * kSide * 2 - 4;
  std::string stated;
  Put32(&stated, kHugeLength);
  return out.replace(lengthAt, 4, stated);
}

// A sequence item of 20 bytes holding one 14-byte element and the first 6
// bytes of an OB element's header, which runs on into the pixel data's tag
// and VR for its length.
std::string HeaderAcrossItemEnd() {
  std::string item;
  Element(&item, 0x0020, 0x0037, "DS", "1\\0\\0");
  item += std::string("\x10\x00\x20\x00OB", 6);
  std::string sequence;
  Put16(&sequence, 0xFFFE);
  Put16(&sequence, 0xE000);
  Put32(&sequence, static_cast<std::uint32_t>(item.size()));
  sequence += item;
  std::string out = Native("", 1);
  const std::size_t pixel_at = out.size() - kSide * kSide * 2 - 12;
  std::string element;
  Element(&element, 0x0008, 0x1140, "SQ", sequence);
  return out.insert(pixel_at, element);
}

// A private element stating 4 GB ahead of native pixel data.
std::string HugePrivateElement() {
  std::string out = Header(kExplicitLittle, "");
  Element(&out, 0x0029, 0x1010, "OB", std::string(100, '\0'), kHugeLength);
  return out;
}

enum class Reading { kFile, kHeader, kMultiFrameHeaders, kMultiFrameFile };

struct HostileCase {
  const char* name;
  std::function<std::string()> build;
  Reading reading;
  const char* refusal;  // a fragment of the reason; null: read, pixels checked
  int frames = 1;       // frames read when it survives
  double maxBytes = std::numeric_limits<double>::infinity();
};

void PrintTo(const HostileCase& c, std::ostream* stream) { *stream << c.name; }

// Reads the file as the row says; true when it was taken.
bool ReadAs(const HostileCase& c, const std::string& path, std::vector<Slice>* slices, std::string* error) {
  switch (c.reading) {
    case Reading::kFile: {
      Slice slice;
      const bool read = ReadDicomFile(path, &slice, error) == FileKind::kSlice;
      slices->assign(1, slice);
      return read;
    }
    case Reading::kHeader: {
      Slice slice;
      const bool read = ReadDicomHeader(path, &slice.header, error) == FileKind::kSlice;
      slices->assign(1, slice);
      return read;
    }
    case Reading::kMultiFrameHeaders:
    case Reading::kMultiFrameFile: {
      MultiFrameVolume volume;
      const bool read = c.reading == Reading::kMultiFrameFile
                            ? ReadMultiFrameFile(path, 0, &volume, error, c.maxBytes)
                            : ReadMultiFrameHeaders(path, 0, &volume, error, c.maxBytes);
      *slices = volume.slices;
      return read;
    }
  }
  return false;
}

class HostileInput : public ::testing::TestWithParam<HostileCase> {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() /
            ("mpr_hostile_" + std::to_string(::getpid()) + "_" + GetParam().name + ".dcm");
    std::ofstream(path_, std::ios::binary) << GetParam().build();
  }
  void TearDown() override { fs::remove(path_); }

  fs::path path_;
};

// A refused file is refused with a reason naming it and the count it
// states; a surviving one reads with its own pixels, the same from memory
// as from disk.
TEST_P(HostileInput, IsRefusedByNameOrReadWhole) {
  const HostileCase& c = GetParam();
  std::vector<Slice> slices;
  std::string error;
  const bool read = ReadAs(c, path_.string(), &slices, &error);
  if (c.refusal != nullptr) {
    ASSERT_FALSE(read);
    EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    // The series' decoded size is the run's limit, not one file's fault.
    if (error.find("the series would take") == std::string::npos) {
      EXPECT_NE(error.find(path_.filename().string()), std::string::npos) << error;
    }
    return;
  }
  ASSERT_TRUE(read) << error;
  if (c.reading == Reading::kHeader) {
    // Still a multi-frame file, for the multi-frame reader to judge.
    EXPECT_GT(slices[0].header.frames, 1);
    return;
  }
  ASSERT_EQ(slices.size(), static_cast<std::size_t>(c.frames));
  for (int f = 0; f < c.frames; ++f) {
    ASSERT_EQ(slices[f].pixels.size(), static_cast<std::size_t>(kSide * kSide));
    for (int i = 0; i < kSide * kSide; ++i) {
      ASSERT_EQ(slices[f].pixels[i], Value(f, i)) << "frame " << f << " pixel " << i;
    }
  }
  const std::string bytes = c.build();
  std::string memory_error;
  if (c.reading == Reading::kFile) {
    Slice slice;
    ASSERT_EQ(ReadDicomBytes(bytes, "in memory", &slice, &memory_error), FileKind::kSlice) << memory_error;
    EXPECT_EQ(slice.pixels, slices[0].pixels);
  } else {
    MultiFrameVolume volume;
    ASSERT_TRUE(ReadMultiFrameBytes(bytes, "in memory", 0, &volume, &memory_error)) << memory_error;
    ASSERT_EQ(volume.slices.size(), slices.size());
    EXPECT_EQ(volume.slices.back().pixels, slices.back().pixels);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileInput,
    ::testing::Values(
        HostileCase{"HugeNumberOfFrames", [] { return Native("100000", 2); }, Reading::kMultiFrameHeaders,
                    "says it holds 100000 frames, but its pixel data hold 64 bytes, enough for 2"},
        HostileCase{"NumberOfFramesBeyondInt", [] { return Native("4294967297", 2); },
                    Reading::kMultiFrameHeaders, "says it holds 4294967297 frames"},
        HostileCase{"NumberOfFramesBeyondIntAsHeader", [] { return Native("4294967297", 2); },
                    Reading::kHeader, nullptr},
        HostileCase{"NativeFramesFewerThanSaid", [] { return Native("3", 2); }, Reading::kMultiFrameFile,
                    "enough for 2"},
        HostileCase{"EncapsulatedFramesFewerThanSaid",
                    [] {
                      return Encapsulated("3", {RleFrame(0, false), RleFrame(1, false)});
                    },
                    Reading::kMultiFrameHeaders, "hold 2 fragments"},
        HostileCase{"HugeEncapsulatedItem", [] { return Encapsulated("", {RleFrame(0, false)}, true); },
                    Reading::kFile, "says 4294967280 bytes, more than the 108 left"},
        HostileCase{"HugeEncapsulatedItemAsHeader",
                    [] { return Encapsulated("", {RleFrame(0, false)}, true); }, Reading::kHeader,
                    "says 4294967280 bytes"},
        HostileCase{"HugeEncapsulatedItemMultiFrame",
                    [] {
                      return Encapsulated("2", {RleFrame(0, false), RleFrame(1, false)}, true);
                    },
                    Reading::kMultiFrameHeaders, "says 4294967280 bytes"},
        HostileCase{"DelimiterSaysGigabytes",
                    [] {
                      std::string out = Encapsulated("", {RleFrame(0, false)});
                      return out.replace(out.size() - 4, 4, std::string("\0\0\0\x40", 4)) + "more";
                    },
                    Reading::kFile, "(FFFE,E0DD) says 1073741824 bytes, more than the 4 left"},
        HostileCase{"MetaWithoutTransferSyntax",
                    [] {
                      std::string out = Native("", 1);
                      // (0002,0010) becomes (0002,0012), so that GDCM would guess the encoding.
                      return out.replace(out.find(std::string("\x02\x00\x10\x00UI", 6)), 4,
                                         std::string("\x02\x00\x12\x00", 4));
                    },
                    Reading::kFile, "its file meta information is damaged (no transfer syntax)"},
        HostileCase{"HeaderAcrossItemEnd", HeaderAcrossItemEnd, Reading::kFile, "says 1464795152 bytes"},
        HostileCase{"ExplicitElementWithoutVr",
                    [] {
                      std::string out = Native("", 1);
                      return out.insert(out.size() - kSide * kSide * 2 - 12,
                                        std::string("\x09\x00\x10\x00\x02\x00\x00\x00", 8) + "ab");
                    },
                    Reading::kFile, "its element (0009,0010) has no valid VR"},
        HostileCase{"BareDataSetOfAnotherGroup",
                    [] { return std::string("\x02\x4dOFHR", 6) + std::string(80, '\0'); }, Reading::kFile,
                    "does not begin as a DICOM file or data set does"},
        HostileCase{"RowsOfAnotherVr",
                    [] {
                      std::string out = Native("", 1);
                      const std::size_t rows_at = out.find(std::string("\x28\x00\x10\x00US", 6));
                      std::string rows = std::string("\x28\x00\x10\x00UL\x04\x00", 8);
                      Put32(&rows, kSide);
                      return out.replace(rows_at, 10, rows);
                    },
                    Reading::kFile, "its element (0028,0010) is stored as UL, not US"},
        HostileCase{"UnknownPhotometricInterpretation",
                    [] {
                      std::string out = Native("", 1);
                      return out.replace(out.find("MONOCHROME2"), 11, "MONOCHROME9");
                    },
                    Reading::kFile, "has a PhotometricInterpretation GDCM does not know"},
        HostileCase{"PixelItemsBreakOff", BrokenItems, Reading::kFile, "its elements break off near byte"},
        HostileCase{"HugePixelLengthMultiFrame", HugePixelLength, Reading::kMultiFrameFile, "is cut short"},
        HostileCase{"HugePixelLengthMultiFrameHeaders", HugePixelLength, Reading::kMultiFrameHeaders,
                    "is cut short"},
        HostileCase{"HugePixelLength",
                    [] {
                      std::string out = HugePixelLength();
                      return out.replace(out.find(std::string("\x28\x00\x08\x00", 4)), 10, "");
                    },
                    Reading::kFile, "is cut short"},
        HostileCase{"HugePrivateElement", HugePrivateElement, Reading::kFile,
                    "(0029,1010) says 4294967280 bytes"},
        HostileCase{"RleSegmentOverruns", [] { return Encapsulated("", {RleFrame(0, true)}); },
                    Reading::kFile, "overrun the frame"},
        HostileCase{"RleSegmentOverrunsMultiFrame",
                    [] {
                      return Encapsulated("2", {RleFrame(0, false), RleFrame(1, true)});
                    },
                    Reading::kMultiFrameFile, "RLE data of frame 2 overrun"},
        HostileCase{"RleSegmentCountBeyondHeader",
                    [] {
                      std::string fragment = RleFrame(0, false);
                      return Encapsulated("", {fragment.replace(0, 4, std::string("\xf6\xff\xff\xff", 4))});
                    },
                    Reading::kFile, "hold 4294967286 segments, not the 2 of the image"},
        HostileCase{"RleReadsWhole", [] { return Encapsulated("", {RleFrame(0, false)}); }, Reading::kFile,
                    nullptr},
        HostileCase{"RleMultiFrameReadsWhole",
                    [] {
                      return Encapsulated("2", {RleFrame(0, false), RleFrame(1, false)});
                    },
                    Reading::kMultiFrameFile, nullptr, 2},
        HostileCase{"NativeMultiFrameReadsWhole", [] { return Native("2", 2); }, Reading::kMultiFrameFile,
                    nullptr, 2},
        HostileCase{"FrameRecordsBeyondBudget", [] { return Native("2", 2); }, Reading::kMultiFrameHeaders,
                    "the headers of its 2 frames would take", 1, 100.0},
        HostileCase{"DecodedFramesBeyondBudget", [] { return Native("2", 2, 64); }, Reading::kMultiFrameFile,
                    "the series would take 16 KiB decoded, more than the 15", 1, 16000.0}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mpr::series
