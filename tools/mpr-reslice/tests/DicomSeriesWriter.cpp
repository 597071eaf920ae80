/*
 * Creates small DICOM slices with GDCM and alters single attributes in files already on disk. A
 * new slice goes from a tagTestSlice into a gdcm image, through RLE compression when asked, and
 * into a writer whose data set then gets the series and window attributes. The two editing
 * functions instead read a whole file, change its data set and write it back to the same path with
 * the plain writer, so a header that contradicts its pixels stays that way. Failures come back as
 * false.
 */
#include "DicomSeriesWriter.h"

#include <gdcmDataSet.h>
#include <gdcmImage.h>
#include <gdcmImageChangeTransferSyntax.h>
#include <gdcmImageWriter.h>
#include <gdcmReader.h>
#include <gdcmTrace.h>
#include <gdcmWriter.h>

#include <cstdio>

namespace {

// A text attribute, padded to even length as DICOM asks.
void PutText(gdcm::DataSet* pDataSet, std::uint16_t nGroup, std::uint16_t nElement, gdcm::VR::VRType nVr,
             std::string strText, char cPad = ' ') {
  if (strText.size() % 2 != 0) {
    strText.push_back(cPad);
  }
  gdcm::DataElement element(gdcm::Tag(nGroup, nElement));
  element.SetVR(nVr);
  element.SetByteValue(strText.data(), static_cast<gdcm::VL::Type>(strText.size()));
  // Replace also inserts the element when the tag is not there yet.
  pDataSet->Replace(element);
}

std::string Decimal(double dValue) {
  char acText[32];
  // Up to ten significant digits and no trailing zeros: 128.0 becomes "128", 0.5 stays "0.5".
  std::snprintf(acText, sizeof(acText), "%.10g", dValue);
  return acText;
}

}  // namespace

bool WriteDicomSlice(const std::string& strPath, const tagTestSlice& slice) {
  gdcm::Trace::SetWarning(false);
  gdcm::Trace::SetDebug(false);
  gdcm::SmartPointer<gdcm::Image> pImage = new gdcm::Image;
  gdcm::Image& image = *pImage;
  image.SetNumberOfDimensions(2);
  image.SetDimension(0, static_cast<unsigned int>(slice.nWidth));
  image.SetDimension(1, static_cast<unsigned int>(slice.nHeight));
  if (slice.bEightBit) {
    image.SetPixelFormat(
        gdcm::PixelFormat(slice.bSigned ? gdcm::PixelFormat::INT8 : gdcm::PixelFormat::UINT8));
  } else {
    image.SetPixelFormat(
        gdcm::PixelFormat(slice.bSigned ? gdcm::PixelFormat::INT16 : gdcm::PixelFormat::UINT16));
  }
  image.SetPhotometricInterpretation(slice.bInverted ? gdcm::PhotometricInterpretation::MONOCHROME1
                                                     : gdcm::PhotometricInterpretation::MONOCHROME2);
  // The array form keeps only as many coordinates as the image has
  // dimensions; a slice needs all three.
  for (unsigned int i = 0; i < 3; ++i) {
    image.SetOrigin(i, slice.adPosition[i]);
  }
  image.SetDirectionCosines(slice.adOrientation);
  // GDCM counts spacing by axis: axis 0 runs along a row, so it takes the distance between
  // columns.
  image.SetSpacing(0, slice.dColumnSpacing);
  image.SetSpacing(1, slice.dRowSpacing);
  image.SetSlope(slice.dSlope);
  image.SetIntercept(slice.dIntercept);
  std::vector<char> vecBytes;
  // Samples go out low byte first, as the transfer syntax set below says: 0x012C becomes 2C 01.
  // With eight bits the high byte is dropped, so 300 would be stored as 44.
  for (std::uint16_t nValue : slice.vecPixels) {
    vecBytes.push_back(static_cast<char>(nValue & 0xFF));
    if (!slice.bEightBit) {
      vecBytes.push_back(static_cast<char>(nValue >> 8));
    }
  }
  gdcm::DataElement pixels(gdcm::Tag(0x7FE0, 0x0010));
  pixels.SetVR(slice.bEightBit ? gdcm::VR::OB : gdcm::VR::OW);
  pixels.SetByteValue(vecBytes.data(), static_cast<gdcm::VL::Type>(vecBytes.size()));
  image.SetDataElement(pixels);
  image.SetTransferSyntax(gdcm::TransferSyntax::ExplicitVRLittleEndian);

  gdcm::ImageWriter writer;
  if (slice.bRleCompressed) {
    gdcm::ImageChangeTransferSyntax change;
    change.SetTransferSyntax(gdcm::TransferSyntax::RLELossless);
    change.SetInput(image);
    if (!change.Change()) {
      return false;
    }
    // The converter ends with this block; its output lives on through the reference the writer
    // holds.
    writer.SetImage(change.GetOutput());
  } else {
    writer.SetImage(image);
  }
  gdcm::DataSet& ds = writer.GetFile().GetDataSet();
  PutText(&ds, 0x0008, 0x0016, gdcm::VR::UI, "1.2.840.10008.5.1.4.1.1.2", '\0');  // CT Image Storage
  PutText(&ds, 0x0008, 0x0060, gdcm::VR::CS, "CT");
  PutText(&ds, 0x0020, 0x000E, gdcm::VR::UI, slice.strSeriesUid, '\0');
  PutText(&ds, 0x0020, 0x0013, gdcm::VR::IS, std::to_string(slice.nInstance));
  if (!slice.strDescription.empty()) {
    PutText(&ds, 0x0008, 0x103E, gdcm::VR::LO, slice.strDescription);
  }
  if (slice.bHasWindow) {
    PutText(&ds, 0x0028, 0x1050, gdcm::VR::DS, Decimal(slice.dWindowCenter));
    PutText(&ds, 0x0028, 0x1051, gdcm::VR::DS, Decimal(slice.dWindowWidth));
  }
  writer.SetFileName(strPath.c_str());
  return writer.Write();
}

bool PatchDicomValue(const std::string& strPath, std::uint16_t nGroup, std::uint16_t nElement,
                     const std::string& strBytes) {
  gdcm::Reader reader;
  reader.SetFileName(strPath.c_str());
  if (!reader.Read()) {
    return false;
  }
  gdcm::DataSet& ds = reader.GetFile().GetDataSet();
  const gdcm::Tag tag(nGroup, nElement);
  // Starting from the element in the file keeps its VR; only length and bytes change. Nothing is
  // padded here, so the caller passes bytes of even length.
  gdcm::DataElement element = ds.FindDataElement(tag) ? ds.GetDataElement(tag) : gdcm::DataElement(tag);
  element.SetByteValue(strBytes.data(), static_cast<gdcm::VL::Type>(strBytes.size()));
  ds.Replace(element);
  gdcm::Writer writer;
  writer.SetFileName(strPath.c_str());
  // Read has loaded the data set by now, so its source file can be overwritten.
  writer.SetFile(reader.GetFile());
  return writer.Write();
}

bool RemoveDicomValue(const std::string& strPath, std::uint16_t nGroup, std::uint16_t nElement) {
  gdcm::Reader reader;
  reader.SetFileName(strPath.c_str());
  if (!reader.Read()) {
    return false;
  }
  // The result is ignored: a tag that was not there is no failure.
  reader.GetFile().GetDataSet().Remove(gdcm::Tag(nGroup, nElement));
  gdcm::Writer writer;
  writer.SetFileName(strPath.c_str());
  writer.SetFile(reader.GetFile());
  return writer.Write();
}

std::string UnsignedShortBytes(unsigned int nValue) {
  // The braces make a string of exactly two characters, zero bytes included: 16384 (0x4000) gives
  // 00 40.
  return std::string{static_cast<char>(nValue & 0xFF), static_cast<char>((nValue >> 8) & 0xFF)};
}
