// Attribute values out of a GDCM data set, as the DICOM readers (single
// files and enhanced multi-frame files) take them. Internal to the series
// library.
#pragma once

#include <gdcmAttribute.h>
#include <gdcmDataSet.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <mpr/series/Slice.h>

namespace mpr::series::detail {

// The attribute's bytes, or null when ds has none.
const gdcm::ByteValue* FindValue(const gdcm::DataSet& ds, std::uint16_t group, std::uint16_t element);

// The attribute's text without padding; empty when it is missing.
std::string ReadText(const gdcm::DataSet& ds, std::uint16_t group, std::uint16_t element);

// True when the attribute is there and holds count well-formed numbers.
bool ReadDecimals(const gdcm::DataSet& ds, std::uint16_t group, std::uint16_t element, double* values,
                  std::size_t count);

// A decimal attribute that is present but not `count` finite numbers counts
// as present with NaN values, for the series checks to name; only a missing
// or empty one counts as missing.
bool ReadGeometry(const gdcm::DataSet& ds, std::uint16_t group, std::uint16_t element, double* values,
                  std::size_t count);

// An unsigned short attribute as the file holds it, before GDCM's pixel
// format puts nonsense right (BitsStored 0 or beyond BitsAllocated,
// PixelRepresentation 2, three samples of a greyscale image); -1 when it is
// missing, empty or of another VR.
template <std::uint16_t kGroup, std::uint16_t kElement>
int RawUnsigned(const gdcm::DataSet& ds) {
  const gdcm::ByteValue* value = FindValue(ds, kGroup, kElement);
  if (value == nullptr || value->GetLength() < 2) {
    return -1;
  }
  gdcm::Attribute<kGroup, kElement> attribute;
  const gdcm::DataElement& element = ds.GetDataElement(gdcm::Tag(kGroup, kElement));
  // GDCM asserts (ending the process) on an element of another VR than the
  // dictionary's; such a value is as good as missing.
  if (!attribute.GetVR().Compatible(element.GetVR()) && element.GetVR() != gdcm::VR::INVALID) {
    return -1;
  }
  attribute.SetFromDataElement(element);
  return static_cast<int>(attribute.GetValue());
}

// The attributes of ds that say whose the image is and where it was made,
// as header->identity, with the SOP class and instance UIDs.
// Values longer than a text attribute may be are not read: nothing that
// holds a name or a UID is that long.
void ReadSourceIdentity(const gdcm::DataSet& ds, SliceHeader* header);

// One attribute of ds, appended to *identity as the file holds it, when it
// is there with a value of at most 1024 bytes; vr names how it is written.
void ReadSourceAttribute(const gdcm::DataSet& ds, std::uint16_t group, std::uint16_t element, const char* vr,
                         std::vector<SourceAttribute>* identity);

// What the data set itself says of a slice: the raw format values over
// those GDCM made of them, the series' texts, the geometry (malformed
// values as NaN), rescale and window, and ReadSourceIdentity.
void ReadDataSetValues(const gdcm::DataSet& ds, SliceHeader* header);

}  // namespace mpr::series::detail
