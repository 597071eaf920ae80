/*
 * Builds GDCM data sets one element at a time, reads text back out of them and writes them to
 * files. The Put functions replace an element that has the same tag, so a later call overrides an
 * earlier one. Numbers are laid out low byte first, to match the little endian transfer syntax
 * that WriteDataSet declares.
 */
#include "GdcmBuilding.h"

#include <gdcmFileMetaInformation.h>
#include <gdcmWriter.h>

#include <mpr/series/DicomValues.h>

namespace mpr::series::testing {

void PutText(gdcm::DataSet* ds, std::uint16_t group, std::uint16_t element, const gdcm::VR& vr,
             const std::string& text) {
  std::string value = text;
  // DICOM values have an even length. UIDs are filled up with a NUL and other text with a space,
  // so "GB18030" becomes 8 bytes.
  if (value.size() % 2 != 0) {
    value.push_back(vr == gdcm::VR::UI ? '\0' : ' ');
  }
  gdcm::DataElement de(gdcm::Tag(group, element));
  de.SetVR(vr);
  de.SetByteValue(value.data(), static_cast<std::uint32_t>(value.size()));
  ds->Replace(de);
}

void PutUnsignedShort(gdcm::DataSet* ds, std::uint16_t group, std::uint16_t element, std::uint16_t value) {
  const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  gdcm::DataElement de(gdcm::Tag(group, element));
  de.SetVR(gdcm::VR::US);
  de.SetByteValue(bytes, 2);
  ds->Replace(de);
}

void PutUnsignedLong(gdcm::DataSet* ds, std::uint16_t group, std::uint16_t element, std::uint32_t value) {
  const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                         static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
  gdcm::DataElement de(gdcm::Tag(group, element));
  de.SetVR(gdcm::VR::UL);
  de.SetByteValue(bytes, 4);
  ds->Replace(de);
}

void PutSequence(gdcm::DataSet* ds, std::uint16_t group, std::uint16_t element,
                 const std::vector<gdcm::DataSet>& items) {
  gdcm::SmartPointer<gdcm::SequenceOfItems> sequence = new gdcm::SequenceOfItems;
  // Sequence, items and element all get an undefined length, so delimiters mark where they end and
  // no byte counts have to be worked out.
  sequence->SetLengthToUndefined();
  for (const gdcm::DataSet& nested : items) {
    gdcm::Item item;
    item.SetVLToUndefined();
    item.SetNestedDataSet(nested);
    sequence->AddItem(item);
  }
  gdcm::DataElement de(gdcm::Tag(group, element));
  de.SetVR(gdcm::VR::SQ);
  de.SetValue(*sequence);
  de.SetVLToUndefined();
  ds->Replace(de);
}

void PutMacro(gdcm::DataSet* ds, std::uint16_t group, std::uint16_t element, const gdcm::DataSet& item) {
  PutSequence(ds, group, element, {item});
}

std::string GetText(const gdcm::DataSet& ds, std::uint16_t group, std::uint16_t element) {
  const gdcm::Tag tag(group, element);
  // An element can be present and still have no byte value, when it is empty or holds a sequence.
  // Such an element and an absent one both give an empty string, so callers cannot tell them
  // apart.
  if (!ds.FindDataElement(tag) || ds.GetDataElement(tag).GetByteValue() == nullptr) {
    return std::string();
  }
  const gdcm::ByteValue* value = ds.GetDataElement(tag).GetByteValue();
  return TrimValue(value->GetPointer(), value->GetLength());
}

bool WriteDataSet(const gdcm::DataSet& ds, const std::string& path) {
  gdcm::Writer writer;
  writer.GetFile().SetDataSet(ds);
  writer.GetFile().GetHeader().SetDataSetTransferSyntax(gdcm::TransferSyntax::ExplicitVRLittleEndian);
  writer.SetFileName(path.c_str());
  return writer.Write();
}

}  // namespace mpr::series::testing
