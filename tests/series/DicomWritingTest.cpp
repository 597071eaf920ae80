// Derived DICOM images written from sections and read back with GDCM and
// with the series reader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gdcmReader.h>
#include <gdcmSequenceOfItems.h>
#include <gdcmUIDGenerator.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <mpr/series/Assembly.h>
#include <mpr/series/DicomFile.h>
#include <mpr/series/DicomValues.h>
#include <mpr/series/DicomWriting.h>

#include "GdcmBuilding.h"

namespace mpr::series {
namespace {

namespace fs = std::filesystem;
using testing::GetText;
using testing::PutText;
using testing::PutUnsignedShort;

// The UIDs differ so that a test can tell which one was carried over: study and frame of reference
// are expected to be kept, the series UID to be replaced, and the source UID to turn up as a
// reference.
constexpr char kStudyUid[] = "1.2.826.0.1.3680043.2.1125.88.1";
constexpr char kSeriesUid[] = "1.2.826.0.1.3680043.2.1125.88.2";
constexpr char kFrameUid[] = "1.2.826.0.1.3680043.2.1125.88.3";
constexpr char kSourceUid[] = "1.2.826.0.1.3680043.2.1125.88.4";
// A patient name in GB18030, as the character set names it.
constexpr char kPatientName[] = "\xD5\xC5^\xC8\xFD";

struct SourceKind {
  const char* name;
  const char* modality;    // "" for no DICOM source at all
  bool scanning_sequence;  // the MR attributes the MR IOD needs
  // Read by IodFollowsTheSource; the other tests pass an empty text because they state the class
  // themselves or do not depend on this field.
  const char* expectedClass;
};

// By name: GoogleTest would otherwise print the record's bytes, padding
// included, which memcheck reports as uninitialised.
void PrintTo(const SourceKind& kind, std::ostream* stream) { *stream << kind.name; }

// Writes a 2 x 2 signed 16-bit image with the patient, study and frame attributes that derived
// images should take over. It has no position or orientation, which Source does not need. A failed
// write ends this function but not its caller.
void WriteSourceSlice(const std::string& path, const SourceKind& kind) {
  gdcm::DataSet ds;
  // The character set goes with the patient name: the name is compared byte for byte later, and
  // its bytes mean that name only under this set.
  PutText(&ds, 0x0008, 0x0005, gdcm::VR::CS, "GB18030");
  PutText(&ds, 0x0008, 0x0016, gdcm::VR::UI,
          std::string(kind.modality) == "MR" ? "1.2.840.10008.5.1.4.1.1.4" : "1.2.840.10008.5.1.4.1.1.2");
  PutText(&ds, 0x0008, 0x0018, gdcm::VR::UI, kSourceUid);
  PutText(&ds, 0x0008, 0x0060, gdcm::VR::CS, kind.modality);
  PutText(&ds, 0x0010, 0x0010, gdcm::VR::PN, kPatientName);
  PutText(&ds, 0x0010, 0x0020, gdcm::VR::LO, "P-0042");
  PutText(&ds, 0x0008, 0x0020, gdcm::VR::DA, "20260101");
  PutText(&ds, 0x0008, 0x0050, gdcm::VR::SH, "ACC7");
  PutText(&ds, 0x0020, 0x000D, gdcm::VR::UI, kStudyUid);
  PutText(&ds, 0x0020, 0x000E, gdcm::VR::UI, kSeriesUid);
  PutText(&ds, 0x0020, 0x0052, gdcm::VR::UI, kFrameUid);
  PutText(&ds, 0x0018, 0x5100, gdcm::VR::CS, "HFS");
  PutText(&ds, 0x0018, 0x0060, gdcm::VR::DS, "120");
  // An MR source without these two attributes is the case in which the writer is expected to fall
  // back to Secondary Capture.
  if (kind.scanning_sequence) {
    PutText(&ds, 0x0018, 0x0020, gdcm::VR::CS, "SE");
    PutText(&ds, 0x0018, 0x0021, gdcm::VR::CS, "NONE");
  }
  PutUnsignedShort(&ds, 0x0028, 0x0002, 1);
  PutText(&ds, 0x0028, 0x0004, gdcm::VR::CS, "MONOCHROME2");
  // Rows, columns, bits allocated, bits stored, high bit and signedness. The high bit is bits
  // stored minus one, 15 for 16, and the size has to agree with the byte count below.
  PutUnsignedShort(&ds, 0x0028, 0x0010, 2);
  PutUnsignedShort(&ds, 0x0028, 0x0011, 2);
  PutUnsignedShort(&ds, 0x0028, 0x0100, 16);
  PutUnsignedShort(&ds, 0x0028, 0x0101, 16);
  PutUnsignedShort(&ds, 0x0028, 0x0102, 15);
  PutUnsignedShort(&ds, 0x0028, 0x0103, 1);
  // 2 rows x 2 columns x 2 bytes = 8; a change to the size or depth above needs the same change
  // here and in SetByteValue.
  const char pixels[8] = {};
  gdcm::DataElement pixelData(gdcm::Tag(0x7FE0, 0x0010));
  pixelData.SetVR(gdcm::VR::OW);
  pixelData.SetByteValue(pixels, 8);
  ds.Replace(pixelData);
  ASSERT_TRUE(testing::WriteDataSet(ds, path));
}

// An oblique plane: rows along (cos, sin, 0), columns along (0, 0, -1).
SectionImage ObliqueSection(int columns, int rows, double shift = 0.0) {
  // With a shift the plane moves that many millimetres along its normal and the pixel values
  // change too, so that cuts made with different shifts differ in place and content.
  SectionImage image;
  image.columns = columns;
  image.rows = rows;
  image.isSigned = true;
  const double c = std::cos(0.5), s = std::sin(0.5);
  const double row[3] = {c, s, 0.0};
  const double column[3] = {0.0, 0.0, -1.0};
  // (c, s, 0) x (0, 0, -1) = (-s, c, 0). A growing shift therefore moves forward in stack order;
  // with the opposite sign the cuts would come back reversed.
  const double normal[3] = {-s, c, 0.0};  // row x column, the order the series reader sorts by
  for (int a = 0; a < 3; ++a) {
    image.plane.rowDirection[a] = row[a];
    image.plane.columnDirection[a] = column[a];
    image.plane.origin[a] = (a == 0 ? 12.25 : a == 1 ? -30.5 : 40.0) + shift * normal[a];
  }
  // Unequal spacings reveal a swap: PixelSpacing has to read 1.3, then 0.7.
  image.plane.columnSpacing = 0.7;
  image.plane.rowSpacing = 1.3;
  for (int p = 0; p < columns * rows; ++p) {
    // Going through int16_t keeps the bit pattern of negative values, as converting a negative
    // double straight to an unsigned type is undefined. Pixel 0 without shift is -400, stored as
    // 65136; with shift 2.5 it is -392.5, cut to -392.
    image.pixels.push_back(static_cast<std::uint16_t>(static_cast<std::int16_t>(p * 37 - 400 + 3 * shift)));
  }
  return image;
}

// The numbers are whole so that they survive the trip through decimal text exactly and can be
// compared without a tolerance. The slope keeps the default of ValueScale.
ValueScale SourceScale() {
  ValueScale scale;
  scale.intercept = -1024.0;
  scale.hasWindow = true;
  scale.windowCenter = 40.0;
  scale.windowWidth = 400.0;
  return scale;
}

// Gives each test an empty folder of its own and the helpers for a round trip: Source turns a
// written file into a DicomSource, Read opens a result with GDCM alone, and Numbers parses a
// decimal element of it.
class DicomOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    folder_ = fs::temp_directory_path() / ("mpr_dicom_out_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string name = folder_.string();
    // Names of parameterised tests contain a slash, as in "IodFollowsTheSource/ct", which would
    // nest folders. The replacement starts past the temporary directory and its separator, at
    // index 5 for "/tmp", so that the real separators stay.
    std::replace(name.begin() + static_cast<long>(fs::temp_directory_path().string().size()) + 1, name.end(),
                 '/', '_');
    folder_ = name;
    // Process ids recur, so a folder left by an earlier run may bear the same name;
    // FailedWritesLeaveNothing lists the folder and needs it to start empty.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Obtains the source by the same route as real input, through ReadDicomFile and
  // DicomSourceOfSeries, so the tests cover what reading keeps as well as what writing puts out.
  DicomSource Source(const SourceKind& kind) {
    DicomSource source;
    // An empty modality stands for input that was not DICOM: the source stays as constructed and
    // no file is written.
    if (std::string(kind.modality).empty()) {
      return source;
    }
    const std::string path = (folder_ / "source.dcm").string();
    WriteSourceSlice(path, kind);
    std::string error;
    Series series;
    // The series is filled by hand because AssembleSeries refuses a single image.
    series.slices.emplace_back();
    EXPECT_EQ(ReadDicomFile(path, &series.slices.back(), &error), FileKind::kSlice) << error;
    source = DicomSourceOfSeries(series);
    // The tests go on to use the source without its file, and the folder then holds just what they
    // write themselves.
    fs::remove(path);
    return source;
  }

  static gdcm::DataSet Read(const fs::path& path) {
    gdcm::Reader reader;
    reader.SetFileName(path.c_str());
    // EXPECT and not ASSERT, since the fatal form returns without a value and does not compile in
    // a function that returns one. After a failed read the caller still gets a data set, and its
    // own checks fail in turn.
    EXPECT_TRUE(reader.Read()) << path;
    return reader.GetFile().GetDataSet();
  }

  static std::vector<double> Numbers(const gdcm::DataSet& ds, std::uint16_t group, std::uint16_t element,
                                     std::size_t count) {
    const std::string text = GetText(ds, group, element);
    // Starts with count zeros, so callers can index the result even when parsing has failed.
    std::vector<double> values(count);
    EXPECT_TRUE(ParseDecimals(text.data(), text.size(), values.data(), count)) << text;
    return values;
  }

  fs::path folder_;
};

// A flat section keeps the source's patient (in its character set), study
// and frame of reference, gets new UIDs, and carries its plane; the series
// reader places it where it was cut.
TEST_F(DicomOutput, SectionCarriesItsPlaneAndItsSource) {
  const DicomSource source = Source(SourceKind{"ct", "CT", false, ""});
  const SectionImage section = ObliqueSection(6, 4);
  const fs::path path = folder_ / "section.dcm";
  std::string error;
  ASSERT_TRUE(WriteDicomSection(path.string(), section, SourceScale(), source, DerivedSeriesInfo(), &error))
      << error;
  const gdcm::DataSet ds = Read(path);
  EXPECT_EQ(GetText(ds, 0x0008, 0x0005), "GB18030");
  EXPECT_EQ(GetText(ds, 0x0010, 0x0010), kPatientName);
  EXPECT_EQ(GetText(ds, 0x0010, 0x0020), "P-0042");
  EXPECT_EQ(GetText(ds, 0x0008, 0x0050), "ACC7");
  EXPECT_EQ(GetText(ds, 0x0020, 0x000D), kStudyUid);
  EXPECT_EQ(GetText(ds, 0x0020, 0x0052), kFrameUid);
  EXPECT_EQ(GetText(ds, 0x0018, 0x5100), "HFS");
  // The derived image joins the source's study but not its series, so the series UID has to be
  // new, valid and different from the image's own UID.
  const std::string seriesUid = GetText(ds, 0x0020, 0x000E);
  const std::string sopUid = GetText(ds, 0x0008, 0x0018);
  EXPECT_NE(seriesUid, kSeriesUid);
  EXPECT_TRUE(gdcm::UIDGenerator::IsValid(seriesUid.c_str())) << seriesUid;
  EXPECT_TRUE(gdcm::UIDGenerator::IsValid(sopUid.c_str())) << sopUid;
  EXPECT_NE(seriesUid, sopUid);
  EXPECT_EQ(GetText(ds, 0x0008, 0x0016), "1.2.840.10008.5.1.4.1.1.2");
  EXPECT_EQ(GetText(ds, 0x0008, 0x0008), "DERIVED\\SECONDARY\\REFORMATTED");
  EXPECT_EQ(Numbers(ds, 0x0028, 0x1052, 1)[0], -1024.0);
  EXPECT_EQ(Numbers(ds, 0x0028, 0x1050, 1)[0], 40.0);
  EXPECT_EQ(Numbers(ds, 0x0028, 0x1051, 1)[0], 400.0);
  const std::vector<double> position = Numbers(ds, 0x0020, 0x0032, 3);
  const std::vector<double> orientation = Numbers(ds, 0x0020, 0x0037, 6);
  const std::vector<double> spacing = Numbers(ds, 0x0028, 0x0030, 2);
  for (int a = 0; a < 3; ++a) {
    // Decimal strings hold at most 16 characters, and cos(0.5) = 0.8775825618903728 takes 18, so
    // directions and origins come back rounded. The tolerance allows for that; the spacings below
    // are short enough to be exact.
    EXPECT_NEAR(position[a], section.plane.origin[a], 1e-12);
    EXPECT_NEAR(orientation[a], section.plane.rowDirection[a], 1e-12);
    EXPECT_NEAR(orientation[3 + a], section.plane.columnDirection[a], 1e-12);
  }
  EXPECT_EQ(spacing[0], 1.3);
  EXPECT_EQ(spacing[1], 0.7);

  // The same file is now read by the series reader, which has to return the signed pixels bit for
  // bit.
  Slice slice;
  ASSERT_EQ(ReadDicomFile(path.string(), &slice, &error), FileKind::kSlice) << error;
  EXPECT_EQ(slice.header.columns, 6);
  EXPECT_EQ(slice.header.rows, 4);
  EXPECT_EQ(slice.header.pixelRepresentation, 1);
  EXPECT_EQ(slice.pixels, section.pixels);
}

// A panoramic has no plane: a Secondary Capture with no position,
// orientation or frame of reference, whose spacing is said to run along
// the curve.
TEST_F(DicomOutput, PanoramicCarriesOnlyItsSteps) {
  SectionImage panoramic = ObliqueSection(6, 4);
  // The flag is the one difference from a flat section. The plane still holds its origin and
  // directions, so the checks below show that the writer goes by the flag and leaves them out.
  panoramic.curved = true;
  const fs::path path = folder_ / "panoramic.dcm";
  std::string error;
  ASSERT_TRUE(WriteDicomSection(path.string(), panoramic, SourceScale(),
                                Source(SourceKind{"ct", "CT", false, ""}), DerivedSeriesInfo(), &error))
      << error;
  const gdcm::DataSet ds = Read(path);
  EXPECT_EQ(GetText(ds, 0x0008, 0x0016), "1.2.840.10008.5.1.4.1.1.7");
  // Position, orientation and frame of reference have to be absent altogether; an empty element
  // would fail too.
  for (const gdcm::Tag& tag :
       {gdcm::Tag(0x0020, 0x0032), gdcm::Tag(0x0020, 0x0037), gdcm::Tag(0x0020, 0x0052)}) {
    EXPECT_FALSE(ds.FindDataElement(tag)) << tag;
  }
  const std::vector<double> spacing = Numbers(ds, 0x0028, 0x0030, 2);
  EXPECT_EQ(spacing[0], 1.3);
  EXPECT_EQ(spacing[1], 0.7);
  // (0008,2111) is the derivation description, free text, so only the telling words are looked
  // for.
  EXPECT_NE(GetText(ds, 0x0008, 0x2111).find("along the curve"), std::string::npos);
  EXPECT_EQ(GetText(ds, 0x0010, 0x0020), "P-0042");
}

// Cross-sections are one series in a folder: one file per cut, one series
// UID, instance numbers in cut order; read back they make the stack of the
// cuts.
TEST_F(DicomOutput, CrossSectionsAreOneSeries) {
  std::vector<SectionImage> cuts;
  cuts.reserve(3);
  for (int n = 0; n < 3; ++n) {
    // Cuts lie at 0, 2.5 and 5 mm along the normal, and their first pixels are -400, -392 and
    // -385, so a cut written under the wrong number is noticed.
    cuts.push_back(ObliqueSection(5, 3, 2.5 * n));
  }
  const fs::path out = folder_ / "cuts";
  std::string error;
  DerivedSeriesInfo info;
  info.description = "Cross-sections";
  info.seriesNumber = 901;
  ASSERT_TRUE(WriteDicomCrossSections(out.string(), cuts, SourceScale(),
                                      Source(SourceKind{"ct", "CT", false, ""}), info, &error))
      << error;
  std::vector<Slice> slices;
  std::string seriesUid;
  std::vector<std::string> sopUids;
  for (int n = 0; n < 3; ++n) {
    // File names count from 1 like the instance numbers. The fixed zeros suit one-digit numbers,
    // so more than nine cuts would need real padding here.
    const fs::path path = out / ("cut000" + std::to_string(n + 1) + ".dcm");
    const gdcm::DataSet ds = Read(path);
    EXPECT_EQ(GetText(ds, 0x0020, 0x0013), std::to_string(n + 1));
    EXPECT_EQ(GetText(ds, 0x0020, 0x0011), "901");
    EXPECT_EQ(GetText(ds, 0x0008, 0x103E), "Cross-sections");
    // The first cut sets the series UID that the later ones have to repeat.
    if (n == 0) {
      seriesUid = GetText(ds, 0x0020, 0x000E);
    }
    EXPECT_EQ(GetText(ds, 0x0020, 0x000E), seriesUid);
    sopUids.push_back(GetText(ds, 0x0008, 0x0018));
    Slice slice;
    ASSERT_EQ(ReadDicomFile(path.string(), &slice, &error), FileKind::kSlice) << error;
    slices.push_back(slice);
  }
  // std::unique drops only equal neighbours, so the UIDs are sorted first; an unchanged end then
  // proves that no two are the same.
  std::sort(sopUids.begin(), sopUids.end());
  EXPECT_EQ(std::unique(sopUids.begin(), sopUids.end()), sopUids.end());
  // Counts whatever lies in the folder, so a leftover temporary file would show.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3);
  Series series;
  ASSERT_TRUE(AssembleSlices(slices, out.string(), &series, &error)) << error;
  // The spacing is worked out from positions rounded in text, hence a tolerance.
  EXPECT_NEAR(series.layout.sliceSpacing, 2.5, 1e-9);
  for (int n = 0; n < 3; ++n) {
    // Comparing by index works because the cuts step forward along the normal, which makes stack
    // order and cut order the same.
    EXPECT_EQ(series.slices[n].pixels, cuts[n].pixels) << n;
  }
}

// Cuts written with their panoramic reference it by the instance its
// encoding names, and every image references its source's file.
TEST_F(DicomOutput, CutsReferenceTheirPanoramic) {
  SectionImage panoramic = ObliqueSection(6, 4);
  panoramic.curved = true;
  const DicomSource source = Source(SourceKind{"ct", "CT", false, ""});
  std::string bytes;
  std::string error;
  SourceInstance written;
  // Encoding yields the file's bytes in memory and its UIDs in written, so the cuts can refer to
  // the panoramic before it is on disk.
  ASSERT_TRUE(EncodeDicomSection(panoramic, SourceScale(), source, DerivedSeriesInfo(), "panoramic.dcm",
                                 &bytes, &error, &written))
      << error;
  DerivedSeriesInfo info;
  info.referencedImages = {written};
  const fs::path out = folder_ / "cuts";
  ASSERT_TRUE(WriteDicomCrossSections(out.string(), {ObliqueSection(3, 2), ObliqueSection(3, 2, 1.0)},
                                      SourceScale(), source, info, &error))
      << error;
  const fs::path panoramic_path = folder_ / "panoramic.dcm";
  // The temporary stream closes at the end of this statement, so the bytes are complete on disk
  // before Read opens the file.
  std::ofstream(panoramic_path, std::ios::binary) << bytes;
  const gdcm::DataSet panoramic_ds = Read(panoramic_path);
  // A reference is of use only if it names the UID inside the encoded bytes, so that UID is read
  // back and compared.
  EXPECT_EQ(written.sopInstanceUid, GetText(panoramic_ds, 0x0008, 0x0018));
  EXPECT_EQ(written.sopClassUid, "1.2.840.10008.5.1.4.1.1.7");
  for (const char* name : {"cut0001.dcm", "cut0002.dcm"}) {
    const gdcm::DataSet ds = Read(out / name);
    // (0008,1140) lists referenced images and has to name the panoramic; (0008,2112) lists source
    // images and has to name the slice the section was derived from.
    for (const auto& [tag, uid] : {std::make_pair(gdcm::Tag(0x0008, 0x1140), written.sopInstanceUid),
                                   std::make_pair(gdcm::Tag(0x0008, 0x2112), std::string(kSourceUid))}) {
      ASSERT_TRUE(ds.FindDataElement(tag)) << name << " " << tag;
      // The result is null when the element cannot be taken as a sequence, so it is tested before
      // its items are counted.
      gdcm::SmartPointer<gdcm::SequenceOfItems> items = ds.GetDataElement(tag).GetValueAsSQ();
      ASSERT_TRUE(items && items->GetNumberOfItems() == 1) << name << " " << tag;
      // GDCM numbers sequence items from 1, so this is the first and sole item.
      EXPECT_EQ(GetText(items->GetItem(1).GetNestedDataSet(), 0x0008, 0x1155), uid) << name << " " << tag;
    }
  }
}

// Adds just the parameter interface, since TestWithParam would bring in a second ::testing::Test
// base beside the one from DicomOutput.
class DicomSourceKinds : public DicomOutput, public ::testing::WithParamInterface<SourceKind> {};

// The IOD follows the source's modality where the source gives what it
// needs; without a DICOM source the image starts its own study and frame
// of reference.
TEST_P(DicomSourceKinds, IodFollowsTheSource) {
  const fs::path path = folder_ / "section.dcm";
  std::string error;
  ASSERT_TRUE(WriteDicomSection(path.string(), ObliqueSection(3, 2), SourceScale(), Source(GetParam()),
                                DerivedSeriesInfo(), &error))
      << error;
  const gdcm::DataSet ds = Read(path);
  EXPECT_EQ(GetText(ds, 0x0008, 0x0016), GetParam().expectedClass);
  const std::string study = GetText(ds, 0x0020, 0x000D);
  const std::string frame = GetText(ds, 0x0020, 0x0052);
  EXPECT_TRUE(gdcm::UIDGenerator::IsValid(study.c_str())) << study;
  EXPECT_TRUE(gdcm::UIDGenerator::IsValid(frame.c_str())) << frame;
  const bool fromDicom = std::string(GetParam().modality) != "";
  // Comparing the two truth values covers both directions: the source's UID has to be kept when
  // there is a DICOM source and must not appear when there is none.
  EXPECT_EQ(study == kStudyUid, fromDicom);
  EXPECT_EQ(frame == kFrameUid, fromDicom);
  // The modality follows the source even where the class does not: MR without its sequence
  // attributes becomes a Secondary Capture but still says MR.
  EXPECT_EQ(GetText(ds, 0x0008, 0x0060), fromDicom ? GetParam().modality : "OT");
}

// The two MR rows differ in the sequence attributes alone, which decide between MR Image and
// Secondary Capture.
INSTANTIATE_TEST_SUITE_P(
    Sources, DicomSourceKinds,
    ::testing::Values(SourceKind{"ct", "CT", false, "1.2.840.10008.5.1.4.1.1.2"},
                      SourceKind{"mr", "MR", true, "1.2.840.10008.5.1.4.1.1.4"},
                      SourceKind{"mr_without_sequence", "MR", false, "1.2.840.10008.5.1.4.1.1.7"},
                      SourceKind{"no_dicom_source", "", false, "1.2.840.10008.5.1.4.1.1.7"}),
    [](const ::testing::TestParamInfo<SourceKind>& info) { return info.param.name; });

// Writes that cannot complete report it and leave nothing: a full device
// (which stays the device), a folder under it, a folder already holding
// files, an image whose pixels do not fill it.
TEST_F(DicomOutput, FailedWritesLeaveNothing) {
  const SectionImage section = ObliqueSection(6, 4);
  const DicomSource source;
  std::string error;
  struct stat before {};
  // On Linux, writing to /dev/full fails with "No space left on device", which gives a full disk
  // without filling one.
  ASSERT_EQ(::stat("/dev/full", &before), 0);
  EXPECT_FALSE(WriteDicomSection("/dev/full", section, SourceScale(), source, DerivedSeriesInfo(), &error));
  EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
  EXPECT_NE(error.find("space"), std::string::npos) << error;
  // /dev/full is not a directory, so no folder can be made under it.
  EXPECT_FALSE(WriteDicomCrossSections("/dev/full/cuts", {section, section}, SourceScale(), source,
                                       DerivedSeriesInfo(), &error));
  struct stat after {};
  ASSERT_EQ(::stat("/dev/full", &after), 0);
  // A writer that removed its failed output, or renamed a finished file over it, could destroy the
  // device; the file type and device number show that it is still the same one.
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);

  fs::create_directories(folder_ / "taken");
  std::ofstream(folder_ / "taken" / "mine.txt") << "mine";
  EXPECT_FALSE(WriteDicomCrossSections((folder_ / "taken").string(), {section}, SourceScale(), source,
                                       DerivedSeriesInfo(), &error));
  EXPECT_NE(error.find("not empty"), std::string::npos) << error;
  SectionImage shortImage = section;
  // Leaves 23 pixels for an image of 6 x 4 = 24.
  shortImage.pixels.pop_back();
  EXPECT_FALSE(WriteDicomSection((folder_ / "short.dcm").string(), shortImage, SourceScale(), source,
                                 DerivedSeriesInfo(), &error));
  // The first cut is sound and the second is short, so this also shows that no cut0001.dcm or
  // folder stays behind when a later cut is refused.
  EXPECT_FALSE(WriteDicomCrossSections((folder_ / "cuts").string(), {section, shortImage}, SourceScale(),
                                       source, DerivedSeriesInfo(), &error));
  EXPECT_NE(error.find("cut0002.dcm"), std::string::npos) << error;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    left.push_back(entry.path().filename().string());
  }
  // Of all the attempts, only the folder made by the test itself may remain, still holding its one
  // file.
  EXPECT_EQ(left, std::vector<std::string>{"taken"});
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "taken"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace mpr::series
