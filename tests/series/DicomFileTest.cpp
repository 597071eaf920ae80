/*
 * Writes one temporary file per table row, hands it to ReadDicomFile and ReadDicomHeader, and
 * compares what each says with the row. The fixture makes a fresh folder before the row's writer
 * runs and removes it after the test. Several writers start from the same good image and then
 * patch or remove one element, so that such a file differs from the good one in a single respect.
 * Where both readers report a slice, their headers must also agree with each other.
 */
#include <mpr/series/DicomFile.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "DicomSeriesWriter.h"

namespace mpr::series {
namespace {

namespace fs = std::filesystem;

// The two kinds are kept apart because a header can be sound while the pixel data are not: the
// ShortPixelData row expects kFailed from the whole file and kSlice from the header.
struct FileCase {
  const char* name;
  // Writes the file at the path given.
  std::function<void(const std::string&)> write;
  FileKind fileKind;    // what ReadDicomFile says
  FileKind headerKind;  // what ReadDicomHeader says
  // Matched as a substring, so a row gives just the telling part of the message.
  const char* error;    // in the reason, for kFailed and kUnreadable
  // Checks the slice ReadDicomFile gave, for kSlice.
  std::function<void(const Slice&)> check;
};

// GoogleTest finds this by argument-dependent lookup and then names the row in its output.
void PrintTo(const FileCase& c, std::ostream* stream) { *stream << c.name; }

// A 6 x 4 CT slice at z = 7.5 with 0.5 x 0.25 mm pixels, values 0, 1, 2...
tagTestSlice TestSlice() {
  tagTestSlice slice;
  slice.nWidth = 6;
  slice.nHeight = 4;
  // 24 values for 6 x 4 pixels, all different, so that a shifted or transposed read shows in the
  // comparison.
  for (int i = 0; i < 24; ++i) {
    slice.vecPixels.push_back(static_cast<std::uint16_t>(i));
  }
  slice.adPosition[2] = 7.5;
  // The two spacings differ so that swapping them is noticed: PixelSpacing gives the row spacing
  // first, and the check expects 0.5, then 0.25.
  slice.dRowSpacing = 0.5;
  slice.dColumnSpacing = 0.25;
  slice.strDescription = "Head";
  return slice;
}

// ASSERT_TRUE returns from this function alone, so a caller learns of the failure through
// HasFatalFailure.
void WritePlain(const std::string& path) { ASSERT_TRUE(WriteDicomSlice(path, TestSlice())); }

class DicomFileTest : public ::testing::TestWithParam<FileCase> {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X in place, so the template has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/mpr-dicomfile-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

// Each file is an image, no image, unreadable or damaged to both readers
// as its row says; an image comes back with the values its file holds.
TEST_P(DicomFileTest, ReadsAsItsRowSays) {
  const FileCase& c = GetParam();
  const std::string path = (folder_ / "IM1.dcm").string();
  c.write(path);
  // A failed assertion in the writer ends just the writer; without this check the readers would
  // run on a missing or half-prepared file.
  if (HasFatalFailure()) {
    return;
  }
  Slice slice;
  std::string error;
  EXPECT_EQ(ReadDicomFile(path, &slice, &error), c.fileKind) << error;
  // Rows without a check hold an empty std::function, which would throw if called. For kSkipped
  // neither branch runs, so no reason is demanded.
  if (c.fileKind == FileKind::kSlice && c.check) {
    EXPECT_EQ(slice.header.source, "IM1.dcm");
    c.check(slice);
  } else if (c.fileKind == FileKind::kFailed || c.fileKind == FileKind::kUnreadable) {
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // A separate header object, so that nothing read by ReadDicomFile can stand in for what
  // ReadDicomHeader should have filled.
  SliceHeader header;
  std::string headerError;
  EXPECT_EQ(ReadDicomHeader(path, &header, &headerError), c.headerKind) << headerError;
  if (c.headerKind == FileKind::kSlice && c.fileKind == FileKind::kSlice) {
    // The header alone says what the whole file does.
    EXPECT_EQ(header.columns, slice.header.columns);
    EXPECT_EQ(header.rows, slice.header.rows);
    EXPECT_EQ(header.bitsStored, slice.header.bitsStored);
    EXPECT_EQ(header.seriesUid, slice.header.seriesUid);
    // For the plain image this is 6 x 4 x 2 = 48 bytes. For RawBitsStored the pixels stay empty,
    // so DecodedBytes has to be 0 there too.
    EXPECT_EQ(DecodedBytes(header), slice.pixels.size() * sizeof(std::uint16_t));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DicomFileTest,
    ::testing::Values(FileCase{"Image", WritePlain, FileKind::kSlice, FileKind::kSlice, "",
                               [](const Slice& s) {
                                 EXPECT_EQ(s.header.columns, 6);
                                 EXPECT_EQ(s.header.rows, 4);
                                 EXPECT_EQ(s.header.modality, "CT");
                                 EXPECT_EQ(s.header.seriesDescription, "Head");
                                 EXPECT_TRUE(s.header.hasPosition);
                                 EXPECT_DOUBLE_EQ(s.header.position[2], 7.5);
                                 EXPECT_DOUBLE_EQ(s.header.pixelSpacing[0], 0.5);
                                 EXPECT_DOUBLE_EQ(s.header.pixelSpacing[1], 0.25);
                                 EXPECT_EQ(s.pixels, TestSlice().vecPixels);
                               }},
                      FileCase{"NoPixelData",
                               [](const std::string& path) {
                                 WritePlain(path);
                                 // (7FE0,0010) is the pixel data. A well-formed file without it is
                                 // no image, hence kSkipped and not a failure.
                                 ASSERT_TRUE(RemoveDicomValue(path, 0x7FE0, 0x0010));
                               },
                               FileKind::kSkipped, FileKind::kSkipped, "", nullptr},
                      FileCase{"NotDicom", [](const std::string& path) { std::ofstream(path) << "a note\n"; },
                               FileKind::kSkipped, FileKind::kSkipped, "", nullptr},
                      FileCase{"UnparsableDicom",
                               [](const std::string& path) {
                                 // The 128-byte preamble and "DICM" mark the file as DICOM, so the
                                 // nonsense after them makes it unreadable; the plain text file
                                 // above lacks the mark and is skipped.
                                 std::ofstream(path, std::ios::binary)
                                     << std::string(128, '\0') << "DICM" << std::string(64, '\xFF');
                               },
                               FileKind::kUnreadable, FileKind::kUnreadable, "IM1.dcm", nullptr},
                      FileCase{"ShortPixelData",
                               [](const std::string& path) {
                                 WritePlain(path);
                                 // 24 bytes are half of the 6 x 4 x 2 = 48 the header calls for.
                                 ASSERT_TRUE(PatchDicomValue(path, 0x7FE0, 0x0010, std::string(24, '\0')));
                               },
                               FileKind::kFailed, FileKind::kSlice,
                               "its pixel data hold 24 bytes, not the 48", nullptr},
                      // GDCM would put BitsStored 0 right; the file's value comes back,
                      // and the slice is not decoded.
                      FileCase{"RawBitsStored",
                               [](const std::string& path) {
                                 WritePlain(path);
                                 ASSERT_TRUE(PatchDicomValue(path, 0x0028, 0x0101, UnsignedShortBytes(0)));
                               },
                               FileKind::kSlice, FileKind::kSlice, "",
                               [](const Slice& s) {
                                 EXPECT_EQ(s.header.bitsStored, 0);
                                 EXPECT_TRUE(s.pixels.empty());
                               }},
                      FileCase{"UnreadablePixelSpacing",
                               [](const std::string& path) {
                                 WritePlain(path);
                                 // The trailing space brings the value to 8 bytes, as DICOM values
                                 // have an even length.
                                 ASSERT_TRUE(PatchDicomValue(path, 0x0028, 0x0030, "abc\\def "));
                               },
                               FileKind::kSlice, FileKind::kSlice, "",
                               [](const Slice& s) {
                                 EXPECT_TRUE(s.header.hasPixelSpacing);
                                 // Present but unreadable is told apart from absent: the flag
                                 // stays true and the number is NaN, which AssembleSeries then
                                 // refuses by naming the slice.
                                 EXPECT_TRUE(std::isnan(s.header.pixelSpacing[0]));
                               }}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mpr::series
