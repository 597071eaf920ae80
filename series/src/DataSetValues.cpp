#include "DataSetValues.h"

#include <cmath>

#include <mpr/series/DicomValues.h>
#include <mpr/series/Text.h>

namespace mpr::series::detail {
namespace {

void OverrideWithRaw(int raw, int* field) {
  // RawUnsigned gives -1 for a missing value, so the number already in the field stays.
  if (raw >= 0) {
    *field = raw;
  }
}

// What images derived from a slice carry over from its file: the
// patient, the study, the frame of reference, the equipment, the character
// set the texts are in, what the CT and MR IODs ask of every image, and
// what the new series' number and an enhanced MR file's sequence names are
// made from.
struct IdentityTag {
  std::uint16_t group;
  std::uint16_t element;
  const char* vr;
};

constexpr IdentityTag kIdentityTags[] = {
    {0x0008, 0x0005, "CS"},  // SpecificCharacterSet
    {0x0008, 0x0020, "DA"},  // StudyDate
    {0x0008, 0x0030, "TM"},  // StudyTime
    {0x0008, 0x0050, "SH"},  // AccessionNumber
    {0x0008, 0x0070, "LO"},  // Manufacturer
    {0x0008, 0x0080, "LO"},  // InstitutionName
    {0x0008, 0x0081, "ST"},  // InstitutionAddress
    {0x0008, 0x0090, "PN"},  // ReferringPhysicianName
    {0x0008, 0x1010, "SH"},  // StationName
    {0x0008, 0x1030, "LO"},  // StudyDescription
    {0x0008, 0x1040, "LO"},  // InstitutionalDepartmentName
    {0x0008, 0x1090, "LO"},  // ManufacturerModelName
    {0x0010, 0x0010, "PN"},  // PatientName
    {0x0010, 0x0020, "LO"},  // PatientID
    {0x0010, 0x0021, "LO"},  // IssuerOfPatientID
    {0x0010, 0x0030, "DA"},  // PatientBirthDate
    {0x0010, 0x0040, "CS"},  // PatientSex
    {0x0010, 0x1010, "AS"},  // PatientAge
    {0x0010, 0x1020, "DS"},  // PatientSize
    {0x0010, 0x1030, "DS"},  // PatientWeight
    {0x0018, 0x0015, "CS"},  // BodyPartExamined
    {0x0018, 0x0020, "CS"},  // ScanningSequence
    {0x0018, 0x0021, "CS"},  // SequenceVariant
    {0x0018, 0x0022, "CS"},  // ScanOptions
    {0x0018, 0x0023, "CS"},  // MRAcquisitionType
    {0x0018, 0x0060, "DS"},  // KVP
    {0x0018, 0x0080, "DS"},  // RepetitionTime
    {0x0018, 0x0081, "DS"},  // EchoTime
    {0x0018, 0x0091, "IS"},  // EchoTrainLength
    {0x0018, 0x1000, "LO"},  // DeviceSerialNumber
    {0x0018, 0x1020, "LO"},  // SoftwareVersions
    {0x0018, 0x5100, "CS"},  // PatientPosition
    {0x0018, 0x9008, "CS"},  // EchoPulseSequence
    {0x0018, 0x9009, "CS"},  // InversionRecovery
    {0x0018, 0x9016, "CS"},  // Spoiling
    {0x0018, 0x9017, "CS"},  // SteadyStatePulseSequence
    {0x0018, 0x9018, "CS"},  // EchoPlanarPulseSequence
    {0x0018, 0x9020, "CS"},  // MagnetizationTransfer
    {0x0018, 0x9033, "CS"},  // SegmentedKSpaceTraversal
    {0x0020, 0x000D, "UI"},  // StudyInstanceUID
    {0x0020, 0x0010, "SH"},  // StudyID
    {0x0020, 0x0011, "IS"},  // SeriesNumber
    {0x0020, 0x0052, "UI"},  // FrameOfReferenceUID
    {0x0020, 0x0060, "CS"},  // Laterality
    {0x0020, 0x1040, "LO"},  // PositionReferenceIndicator
};

// The longest value carried over: an ST, the longest of these kinds.
constexpr std::uint32_t kMaxIdentityValue = 1024;

}  // namespace

void ReadSourceAttribute(const gdcm::DataSet& ds, std::uint16_t group, std::uint16_t element, const char* vr,
                         std::vector<SourceAttribute>* identity) {
  const gdcm::ByteValue* value = FindValue(ds, group, element);
  if (value == nullptr || value->GetLength() > kMaxIdentityValue) {
    return;
  }
  identity->push_back({group, element, vr, std::string(value->GetPointer(), value->GetLength())});
}

void ReadSourceIdentity(const gdcm::DataSet& ds, SliceHeader* header) {
  header->sopClassUid = ReadText(ds, 0x0008, 0x0016);
  header->sopInstanceUid = ReadText(ds, 0x0008, 0x0018);
  header->identity.clear();
  for (const IdentityTag& tag : kIdentityTags) {
    ReadSourceAttribute(ds, tag.group, tag.element, tag.vr, &header->identity);
  }
}

const gdcm::ByteValue* FindValue(const gdcm::DataSet& ds, std::uint16_t group, std::uint16_t element) {
  const gdcm::Tag tag(group, element);
  if (!ds.FindDataElement(tag)) {
    return nullptr;
  }
  // An element that is present can still give null here, for instance a sequence, so callers test
  // the pointer and not the tag.
  return ds.GetDataElement(tag).GetByteValue();
}

std::string ReadText(const gdcm::DataSet& ds, std::uint16_t group, std::uint16_t element) {
  const gdcm::ByteValue* value = FindValue(ds, group, element);
  if (value == nullptr) {
    return std::string();
  }
  return TrimValue(value->GetPointer(), value->GetLength());
}

bool ReadDecimals(const gdcm::DataSet& ds, std::uint16_t group, std::uint16_t element, double* values,
                  std::size_t count) {
  const gdcm::ByteValue* value = FindValue(ds, group, element);
  if (value == nullptr) {
    return false;
  }
  return ParseDecimals(value->GetPointer(), value->GetLength(), values, count);
}

bool ReadGeometry(const gdcm::DataSet& ds, std::uint16_t group, std::uint16_t element, double* values,
                  std::size_t count) {
  const gdcm::ByteValue* value = FindValue(ds, group, element);
  // Blank values are sorted out first, because ParseDecimals would refuse them and they would end
  // up as NaN instead of missing.
  if (value == nullptr || TrimValue(value->GetPointer(), value->GetLength()).empty()) {
    return false;
  }
  if (!ParseDecimals(value->GetPointer(), value->GetLength(), values, count)) {
    // ParseDecimals may have stored the leading numbers before it failed, as with "1\2\x", so the
    // whole array is overwritten.
    for (std::size_t i = 0; i < count; ++i) {
      values[i] = std::nan("");
    }
  }
  return true;
}

void ReadDataSetValues(const gdcm::DataSet& ds, SliceHeader* header) {
  SliceHeader& h = *header;
  OverrideWithRaw(RawUnsigned<0x0028, 0x0011>(ds), &h.columns);
  OverrideWithRaw(RawUnsigned<0x0028, 0x0010>(ds), &h.rows);
  OverrideWithRaw(RawUnsigned<0x0028, 0x0002>(ds), &h.samplesPerPixel);
  OverrideWithRaw(RawUnsigned<0x0028, 0x0100>(ds), &h.bitsAllocated);
  OverrideWithRaw(RawUnsigned<0x0028, 0x0101>(ds), &h.bitsStored);
  OverrideWithRaw(RawUnsigned<0x0028, 0x0103>(ds), &h.pixelRepresentation);

  h.seriesUid = ReadText(ds, 0x0020, 0x000E);
  h.modality = ReadText(ds, 0x0008, 0x0060);
  h.seriesDescription = ReadText(ds, 0x0008, 0x103E);
  h.photometric = ReadText(ds, 0x0028, 0x0004);
  if (h.photometric.empty()) {
    // Old ACR-NEMA files name none; they are greyscale, low values dark.
    h.photometric = "MONOCHROME2";
  }
  h.hasPosition = ReadGeometry(ds, 0x0020, 0x0032, h.position, 3);
  h.hasOrientation = ReadGeometry(ds, 0x0020, 0x0037, h.orientation, 6);
  h.hasPixelSpacing = ReadGeometry(ds, 0x0028, 0x0030, h.pixelSpacing, 2);
  if (FindValue(ds, 0x0028, 0x1053) != nullptr && !ReadDecimals(ds, 0x0028, 0x1053, &h.slope, 1)) {
    h.slope = std::nan("");
  }
  if (FindValue(ds, 0x0028, 0x1052) != nullptr && !ReadDecimals(ds, 0x0028, 0x1052, &h.intercept, 1)) {
    h.intercept = std::nan("");
  }
  h.hasWindow = ReadDecimals(ds, 0x0028, 0x1050, &h.windowCenter, 1) &&
                ReadDecimals(ds, 0x0028, 0x1051, &h.windowWidth, 1);
  ReadSourceIdentity(ds, header);
}

}  // namespace mpr::series::detail
