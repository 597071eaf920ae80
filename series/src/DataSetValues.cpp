#include "DataSetValues.h"

#include <cmath>

#include <mpr/series/DicomValues.h>
#include <mpr/series/Text.h>

namespace mpr::series::detail {
namespace {

void OverrideWithRaw(int raw, int* field) {
  if (raw >= 0) {
    *field = raw;
  }
}

}  // namespace

const gdcm::ByteValue* FindValue(const gdcm::DataSet& ds, std::uint16_t group, std::uint16_t element) {
  const gdcm::Tag tag(group, element);
  if (!ds.FindDataElement(tag)) {
    return nullptr;
  }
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
  if (value == nullptr || TrimValue(value->GetPointer(), value->GetLength()).empty()) {
    return false;
  }
  if (!ParseDecimals(value->GetPointer(), value->GetLength(), values, count)) {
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
  OverrideWithRaw(RawUnsigned<0x0028, 0x0002>(ds), &h.samples_per_pixel);
  OverrideWithRaw(RawUnsigned<0x0028, 0x0100>(ds), &h.bits_allocated);
  OverrideWithRaw(RawUnsigned<0x0028, 0x0101>(ds), &h.bits_stored);
  OverrideWithRaw(RawUnsigned<0x0028, 0x0103>(ds), &h.pixel_representation);

  h.series_uid = ReadText(ds, 0x0020, 0x000E);
  h.modality = ReadText(ds, 0x0008, 0x0060);
  h.series_description = ReadText(ds, 0x0008, 0x103E);
  h.series_number = ReadText(ds, 0x0020, 0x0011);
  h.patient_name = ReadText(ds, 0x0010, 0x0010);
  h.patient_id = ReadText(ds, 0x0010, 0x0020);
  h.study_uid = ReadText(ds, 0x0020, 0x000D);
  h.study_date = ReadText(ds, 0x0008, 0x0020);
  h.study_description = ReadText(ds, 0x0008, 0x1030);
  h.photometric = ReadText(ds, 0x0028, 0x0004);
  if (h.photometric.empty()) {
    // Old ACR-NEMA files name none; they are greyscale, low values dark.
    h.photometric = "MONOCHROME2";
  }
  h.has_position = ReadGeometry(ds, 0x0020, 0x0032, h.position, 3);
  h.has_orientation = ReadGeometry(ds, 0x0020, 0x0037, h.orientation, 6);
  h.has_pixel_spacing = ReadGeometry(ds, 0x0028, 0x0030, h.pixel_spacing, 2);
  if (FindValue(ds, 0x0028, 0x1053) != nullptr && !ReadDecimals(ds, 0x0028, 0x1053, &h.slope, 1)) {
    h.slope = std::nan("");
  }
  if (FindValue(ds, 0x0028, 0x1052) != nullptr && !ReadDecimals(ds, 0x0028, 0x1052, &h.intercept, 1)) {
    h.intercept = std::nan("");
  }
  h.has_window = ReadDecimals(ds, 0x0028, 0x1050, &h.window_center, 1) &&
                 ReadDecimals(ds, 0x0028, 0x1051, &h.window_width, 1);
}

}  // namespace mpr::series::detail
