#include <mpr/series/DicomWriting.h>

#include <gdcmDataSet.h>
#include <gdcmFileMetaInformation.h>
#include <gdcmSequenceOfItems.h>
#include <gdcmUIDGenerator.h>
#include <gdcmWriter.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <new>
#include <sstream>
#include <utility>

#include <mpr/series/DicomValues.h>
#include <mpr/series/OutputFile.h>
#include <mpr/series/Text.h>

namespace mpr::series {
namespace {

namespace fs = std::filesystem;

// These storage classes decide which extra attributes DerivedImage writes; SopClass picks one of
// them for each image.
constexpr char kCtImageStorage[] = "1.2.840.10008.5.1.4.1.1.2";
constexpr char kMrImageStorage[] = "1.2.840.10008.5.1.4.1.1.4";
constexpr char kSecondaryCaptureStorage[] = "1.2.840.10008.5.1.4.1.1.7";

struct Copied {
  const char* vr;
  std::uint16_t group;
  std::uint16_t element;
  bool type2;  // written empty when the source has none
  char iod;    // taken into every image ('*'), or only a CT ('C') or MR ('M') image
};

// What derived images take over: patient, study, frame of reference,
// equipment, the character set of the texts, and what the CT and MR IODs
// ask of every image.
constexpr Copied kCopied[] = {
    {"CS", 0x0008, 0x0005, false, '*'},  // SpecificCharacterSet
    {"PN", 0x0010, 0x0010, true, '*'},   // PatientName
    {"LO", 0x0010, 0x0020, true, '*'},   // PatientID
    {"LO", 0x0010, 0x0021, false, '*'},  // IssuerOfPatientID
    {"DA", 0x0010, 0x0030, true, '*'},   // PatientBirthDate
    {"CS", 0x0010, 0x0040, true, '*'},   // PatientSex
    {"AS", 0x0010, 0x1010, false, '*'},  // PatientAge
    {"DS", 0x0010, 0x1020, false, '*'},  // PatientSize
    {"DS", 0x0010, 0x1030, false, '*'},  // PatientWeight
    {"UI", 0x0020, 0x000D, false, '*'},  // StudyInstanceUID (new when absent)
    {"DA", 0x0008, 0x0020, true, '*'},   // StudyDate
    {"TM", 0x0008, 0x0030, true, '*'},   // StudyTime
    {"PN", 0x0008, 0x0090, true, '*'},   // ReferringPhysicianName
    {"SH", 0x0020, 0x0010, true, '*'},   // StudyID
    {"SH", 0x0008, 0x0050, true, '*'},   // AccessionNumber
    {"LO", 0x0008, 0x1030, false, '*'},  // StudyDescription
    {"UI", 0x0020, 0x0052, false, '*'},  // FrameOfReferenceUID (new when absent)
    {"LO", 0x0020, 0x1040, true, '*'},   // PositionReferenceIndicator
    {"LO", 0x0008, 0x0070, true, '*'},   // Manufacturer
    {"LO", 0x0008, 0x0080, false, '*'},  // InstitutionName
    {"ST", 0x0008, 0x0081, false, '*'},  // InstitutionAddress
    {"SH", 0x0008, 0x1010, false, '*'},  // StationName
    {"LO", 0x0008, 0x1040, false, '*'},  // InstitutionalDepartmentName
    {"LO", 0x0008, 0x1090, false, '*'},  // ManufacturerModelName
    {"LO", 0x0018, 0x1000, false, '*'},  // DeviceSerialNumber
    {"LO", 0x0018, 0x1020, false, '*'},  // SoftwareVersions
    {"CS", 0x0018, 0x5100, false, '*'},  // PatientPosition
    {"CS", 0x0020, 0x0060, false, '*'},  // Laterality
    {"CS", 0x0018, 0x0015, false, '*'},  // BodyPartExamined
    {"DS", 0x0018, 0x0060, false, 'C'},  // KVP
    {"CS", 0x0018, 0x0020, false, 'M'},  // ScanningSequence
    {"CS", 0x0018, 0x0021, false, 'M'},  // SequenceVariant
    {"CS", 0x0018, 0x0022, false, 'M'},  // ScanOptions
    {"CS", 0x0018, 0x0023, false, 'M'},  // MRAcquisitionType
    {"DS", 0x0018, 0x0080, false, 'M'},  // RepetitionTime
    {"DS", 0x0018, 0x0081, false, 'M'},  // EchoTime
    {"IS", 0x0018, 0x0091, false, 'M'},  // EchoTrainLength
};

// Whether images of the SOP class take the attribute over.
bool IsCopied(std::uint16_t group, std::uint16_t element, const std::string& sopClass) {
  for (const Copied& c : kCopied) {
    if (c.group == group && c.element == element) {
      return c.iod == '*' || (c.iod == 'C' && sopClass == kCtImageStorage) ||
             (c.iod == 'M' && sopClass == kMrImageStorage);
    }
  }
  return false;
}

// DICOM values have even length, so odd ones get a padding byte, a null for UIDs and a space for
// other texts. "CT1" is stored as four bytes. Replace overwrites an element already present, which
// is why the order of the calls in DerivedImage matters.
void Put(gdcm::DataSet* ds, std::uint16_t group, std::uint16_t element, const gdcm::VR& vr,
         const std::string& text) {
  std::string value = text;
  if (value.size() % 2 != 0) {
    value.push_back(vr == gdcm::VR::UI ? '\0' : ' ');
  }
  gdcm::DataElement de(gdcm::Tag(group, element));
  de.SetVR(vr);
  de.SetByteValue(value.data(), static_cast<std::uint32_t>(value.size()));
  ds->Replace(de);
}

// The bytes are laid out low first whatever the host's order, to match the little-endian syntax
// set in Encode: 512 becomes 00 02.
void PutUnsignedShort(gdcm::DataSet* ds, std::uint16_t group, std::uint16_t element, std::uint16_t value) {
  const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  gdcm::DataElement de(gdcm::Tag(group, element));
  de.SetVR(gdcm::VR::US);
  de.SetByteValue(bytes, 2);
  ds->Replace(de);
}

// The attribute's text without padding; "" when the source has none.
std::string SourceText(const DicomSource& source, std::uint16_t group, std::uint16_t element) {
  for (const SourceAttribute& a : source.attributes) {
    if (a.group == group && a.element == element) {
      return TrimValue(a.value.data(), a.value.size());
    }
  }
  return std::string();
}

bool Has(const DicomSource& source, std::uint16_t group, std::uint16_t element) {
  return !SourceText(source, group, element).empty();
}

// The classic MR Image's ScanningSequence and SequenceVariant, from an
// enhanced MR file's pulse sequence attributes where the source has no
// classic ones; "" when neither says.
std::string ScanningSequence(const DicomSource& source) {
  std::string classic = SourceText(source, 0x0018, 0x0020);
  if (!classic.empty()) {
    return classic;
  }
  const std::string echo = SourceText(source, 0x0018, 0x9008);  // EchoPulseSequence
  if (echo.empty()) {
    return std::string();
  }
  std::string made = echo == "SPIN" ? "SE" : echo == "GRADIENT" ? "GR" : "SE\\GR";
  if (SourceText(source, 0x0018, 0x9009) == "YES") {  // InversionRecovery
    made += "\\IR";
  }
  if (SourceText(source, 0x0018, 0x9018) == "YES") {  // EchoPlanarPulseSequence
    made += "\\EP";
  }
  return made;
}

std::string SequenceVariant(const DicomSource& source) {
  std::string classic = SourceText(source, 0x0018, 0x0021);
  if (!classic.empty() || SourceText(source, 0x0018, 0x9008).empty()) {
    return classic;
  }
  std::string made;
  const auto add = [&made](const char* value) { made += (made.empty() ? "" : "\\") + std::string(value); };
  const std::string segmented = SourceText(source, 0x0018, 0x9033);
  if (!segmented.empty() && segmented != "SINGLE") {
    add("SK");
  }
  const std::string transfer = SourceText(source, 0x0018, 0x9020);
  if (!transfer.empty() && transfer != "NONE") {
    add("MTC");
  }
  const std::string steady = SourceText(source, 0x0018, 0x9017);
  if (!steady.empty() && steady != "NONE") {
    add("SS");
  }
  const std::string spoiling = SourceText(source, 0x0018, 0x9016);
  if (!spoiling.empty() && spoiling != "NONE") {
    add("SP");
  }
  return made.empty() ? "NONE" : made;
}

// A number as a decimal string (DS) of at most 16 characters, as precise as
// that allows.
std::string Decimal(double value) {
  // This also catches negative zero, which would otherwise print as "-0".
  if (value == 0.0) {
    return "0";
  }
  // Sign, point and exponent use up characters too, so precision drops one digit at a time until
  // the text fits. For -1/3, 15 digits take 18 characters, 14 take 17, and 13 take exactly 16.
  for (int digits = 15; digits > 0; --digits) {
    char text[40];
    std::snprintf(text, sizeof(text), "%.*g", digits, value);
    if (std::strlen(text) <= 16) {
      return text;
    }
  }
  return "0";
}

std::string Decimals(const double* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    // The backslash separates the values of a multi-valued DICOM attribute, so it goes between
    // numbers and not before the first.
    text += (i > 0 ? "\\" : "") + Decimal(values[i]);
  }
  return text;
}

std::string NewUid() {
  // The return value is a string of its own, built before the generator goes out of scope.
  gdcm::UIDGenerator generator;
  return generator.Generate();
}

// The UIDs and times every image of one derived series shares.
struct SeriesIdentity {
  std::string seriesUid;
  std::string studyUid;          // for a source without one
  std::string frameOfReference;  // for a source without one
  std::string date;              // YYYYMMDD, local time
  std::string time;              // HHMMSS
};

SeriesIdentity NewIdentity() {
  SeriesIdentity identity;
  identity.seriesUid = NewUid();
  identity.studyUid = NewUid();
  identity.frameOfReference = NewUid();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16], time[16];
  std::strftime(date, sizeof(date), "%Y%m%d", &local);
  std::strftime(time, sizeof(time), "%H%M%S", &local);
  identity.date = date;
  identity.time = time;
  return identity;
}

// The IOD a section is stored in.
const char* SopClass(const SectionImage& image, const DicomSource& source) {
  // Windowed grey is a picture of the source, not values of its modality.
  if (image.curved || image.bits == 8) {
    return kSecondaryCaptureStorage;
  }
  if (source.modality == "CT") {
    return kCtImageStorage;
  }
  // The MR Image IOD needs the source's sequence names.
  if (source.modality == "MR" && !ScanningSequence(source).empty() && !SequenceVariant(source).empty()) {
    return kMrImageStorage;
  }
  return kSecondaryCaptureStorage;
}

void PutSequence(gdcm::DataSet* ds, std::uint16_t group, std::uint16_t element,
                 const std::vector<gdcm::DataSet>& items) {
  gdcm::SmartPointer<gdcm::SequenceOfItems> sequence = new gdcm::SequenceOfItems;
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

// A code sequence item of the DICOM Controlled Terminology.
gdcm::DataSet DcmCode(const char* value, const char* meaning) {
  gdcm::DataSet code;
  Put(&code, 0x0008, 0x0100, gdcm::VR::SH, value);
  Put(&code, 0x0008, 0x0102, gdcm::VR::SH, "DCM");
  Put(&code, 0x0008, 0x0104, gdcm::VR::LO, meaning);
  return code;
}

// Items of an image reference sequence, one per instance, each with the
// frames that went in and, where given, its purpose.
std::vector<gdcm::DataSet> References(const std::vector<SourceInstance>& instances, const char* purpose,
                                      const char* meaning) {
  std::vector<gdcm::DataSet> items;
  for (const SourceInstance& instance : instances) {
    gdcm::DataSet item;
    Put(&item, 0x0008, 0x1150, gdcm::VR::UI, instance.sopClassUid);
    Put(&item, 0x0008, 0x1155, gdcm::VR::UI, instance.sopInstanceUid);
    if (!instance.frames.empty()) {
      std::string frames;
      for (const int frame : instance.frames) {
        frames += (frames.empty() ? "" : "\\") + std::to_string(frame);
      }
      Put(&item, 0x0008, 0x1160, gdcm::VR::IS, frames);
    }
    if (purpose != nullptr) {
      PutSequence(&item, 0x0040, 0xA170, {DcmCode(purpose, meaning)});
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Must pass before DerivedImage runs, which relies on its limits without testing them again.
bool CheckImage(const SectionImage& image, const ValueScale& scale, const std::string& shown,
                std::string* error) {
  std::string reason;
  if (!CheckSectionImage(image, scale, &reason)) {
    *error = FormatText("cannot write \"%s\": %s", shown.c_str(), reason.c_str());
    return false;
  }
  // Rows and Columns are 16-bit in DICOM; a width of 65536 would be cast to 0 further on.
  if (image.columns > 65535 || image.rows > 65535) {
    *error = FormatText("cannot write \"%s\": %d x %d pixels are more than a DICOM image holds",
                        shown.c_str(), image.columns, image.rows);
    return false;
  }
  return true;
}

gdcm::DataSet DerivedImage(const SectionImage& image, const ValueScale& scale, const DicomSource& source,
                           const DerivedSeriesInfo& info, const SeriesIdentity& identity, int instance,
                           const std::string& sopUid) {
  gdcm::DataSet ds;
  const std::string sopClass = SopClass(image, source);
  const bool secondary = sopClass == kSecondaryCaptureStorage;
  for (const Copied& c : kCopied) {
    if (c.type2) {
      Put(&ds, c.group, c.element, gdcm::VR::GetVRType(c.vr), "");
    }
  }
  for (const SourceAttribute& a : source.attributes) {
    if (!IsCopied(a.group, a.element, sopClass)) {
      continue;
    }
    const gdcm::VR vr = gdcm::VR::GetVRType(a.vr.c_str());
    gdcm::DataElement de(gdcm::Tag(a.group, a.element));
    de.SetVR(vr);
    de.SetByteValue(a.value.data(), static_cast<std::uint32_t>(a.value.size()));
    ds.Replace(de);
  }
  if (!Has(source, 0x0020, 0x000D)) {
    Put(&ds, 0x0020, 0x000D, gdcm::VR::UI, identity.studyUid);
  }
  Put(&ds, 0x0008, 0x0008, gdcm::VR::CS,
      "DERIVED\\SECONDARY\\REFORMATTED" + (info.slabMode.empty() ? "" : "\\" + info.slabMode));
  Put(&ds, 0x0008, 0x0016, gdcm::VR::UI, sopClass);
  Put(&ds, 0x0008, 0x0018, gdcm::VR::UI, sopUid);
  Put(&ds, 0x0008, 0x0012, gdcm::VR::DA, identity.date);
  Put(&ds, 0x0008, 0x0013, gdcm::VR::TM, identity.time);
  Put(&ds, 0x0008, 0x0021, gdcm::VR::DA, identity.date);
  Put(&ds, 0x0008, 0x0031, gdcm::VR::TM, identity.time);
  Put(&ds, 0x0008, 0x0023, gdcm::VR::DA, identity.date);
  Put(&ds, 0x0008, 0x0033, gdcm::VR::TM, identity.time);
  Put(&ds, 0x0008, 0x0060, gdcm::VR::CS, source.modality.empty() ? "OT" : source.modality);
  Put(&ds, 0x0008, 0x103E, gdcm::VR::LO, info.description);
  Put(&ds, 0x0020, 0x000E, gdcm::VR::UI, identity.seriesUid);
  Put(&ds, 0x0020, 0x0011, gdcm::VR::IS, info.seriesNumber > 0 ? std::to_string(info.seriesNumber) : "");
  Put(&ds, 0x0020, 0x0013, gdcm::VR::IS, std::to_string(instance));
  // Type 2C in the General Series module: Laterality is empty where the
  // source names neither it nor the body part (which may be paired), and
  // absent beside a body part of its own (an unpaired one); PatientPosition
  // is empty where a CT or MR source does not say.
  if (!Has(source, 0x0020, 0x0060) && !Has(source, 0x0018, 0x0015)) {
    Put(&ds, 0x0020, 0x0060, gdcm::VR::CS, "");
  }
  if ((sopClass == kCtImageStorage || sopClass == kMrImageStorage) && !Has(source, 0x0018, 0x5100)) {
    Put(&ds, 0x0018, 0x5100, gdcm::VR::CS, "");
  }
  if (sopClass == kCtImageStorage) {
    Put(&ds, 0x0020, 0x0012, gdcm::VR::IS, "");  // AcquisitionNumber
    if (!Has(source, 0x0018, 0x0060)) {
      Put(&ds, 0x0018, 0x0060, gdcm::VR::DS, "");
    }
  }
  if (sopClass == kMrImageStorage) {
    Put(&ds, 0x0018, 0x0020, gdcm::VR::CS, ScanningSequence(source));
    Put(&ds, 0x0018, 0x0021, gdcm::VR::CS, SequenceVariant(source));
    for (const std::uint16_t element : {0x0022, 0x0023, 0x0081, 0x0091}) {
      if (!Has(source, 0x0018, element)) {
        Put(&ds, 0x0018, element,
            element == 0x0091   ? gdcm::VR::IS
            : element == 0x0081 ? gdcm::VR::DS
                                : gdcm::VR::CS,
            "");
      }
    }
  }
  if (secondary) {
    Put(&ds, 0x0008, 0x0064, gdcm::VR::CS, "WSD");  // ConversionType: made on a workstation
  }

  if (info.sliceThickness > 0.0) {
    Put(&ds, 0x0018, 0x0050, gdcm::VR::DS, Decimal(info.sliceThickness));
  } else if (!secondary) {
    Put(&ds, 0x0018, 0x0050, gdcm::VR::DS, "");
  }
  if (!source.instances.empty()) {
    PutSequence(&ds, 0x0008, 0x2112,
                References(source.instances, "121322", "Source image for image processing operation"));
  }
  PutSequence(&ds, 0x0008, 0x9215, {DcmCode("113072", "Multiplanar reformatting")});
  if (!info.referencedImages.empty()) {
    PutSequence(&ds, 0x0008, 0x1140, References(info.referencedImages, nullptr, nullptr));
  }
  const std::string how = info.derivation.empty() ? "" : "; " + info.derivation;

  const ImagePlane& p = image.plane;
  const double spacing[2] = {p.rowSpacing, p.columnSpacing};
  Put(&ds, 0x0028, 0x0030, gdcm::VR::DS, Decimals(spacing, 2));
  if (image.curved) {
    // No plane holds a panoramic: it has no position or orientation, and its
    // column spacing is a length along the curve.
    const char* what =
        "Panoramic reformat: each column is a sample along a curve; the column PixelSpacing is the step "
        "along "
        "the curve, the row PixelSpacing the step across the slices; the image has no plane";
    Put(&ds, 0x0008, 0x2111, gdcm::VR::ST, what + how);
    Put(&ds, 0x0020, 0x4000, gdcm::VR::LT, what);
    Put(&ds, 0x0020, 0x0020, gdcm::VR::CS, "");  // PatientOrientation: unknown
  } else {
    double orientation[6];
    for (int a = 0; a < 3; ++a) {
      orientation[a] = p.rowDirection[a];
      orientation[3 + a] = p.columnDirection[a];
    }
    Put(&ds, 0x0008, 0x2111, gdcm::VR::ST, "Planar reformat of the source series" + how);
    Put(&ds, 0x0020, 0x0032, gdcm::VR::DS, Decimals(p.origin, 3));
    Put(&ds, 0x0020, 0x0037, gdcm::VR::DS, Decimals(orientation, 6));
    if (!Has(source, 0x0020, 0x0052)) {
      Put(&ds, 0x0020, 0x0052, gdcm::VR::UI, identity.frameOfReference);
    }
    if (secondary) {
      Put(&ds, 0x0020, 0x0020, gdcm::VR::CS, "");
    }
  }
  if (image.curved) {
    ds.Remove(gdcm::Tag(0x0020, 0x0052));
    ds.Remove(gdcm::Tag(0x0020, 0x1040));
  }

  const bool grey = image.bits == 8;
  PutUnsignedShort(&ds, 0x0028, 0x0002, 1);
  // Windowed grey is shown as it is: dark is low.
  Put(&ds, 0x0028, 0x0004, gdcm::VR::CS, scale.inverted && !grey ? "MONOCHROME1" : "MONOCHROME2");
  PutUnsignedShort(&ds, 0x0028, 0x0010, static_cast<std::uint16_t>(image.rows));
  PutUnsignedShort(&ds, 0x0028, 0x0011, static_cast<std::uint16_t>(image.columns));
  PutUnsignedShort(&ds, 0x0028, 0x0100, grey ? 8 : 16);
  PutUnsignedShort(&ds, 0x0028, 0x0101, grey ? 8 : 16);
  PutUnsignedShort(&ds, 0x0028, 0x0102, grey ? 7 : 15);
  PutUnsignedShort(&ds, 0x0028, 0x0103, image.isSigned ? 1 : 0);
  // The MR Image IOD has no rescale: it is written only where the values
  // need one.
  if (!grey && !(sopClass == kMrImageStorage && scale.slope == 1.0 && scale.intercept == 0.0)) {
    Put(&ds, 0x0028, 0x1052, gdcm::VR::DS, Decimal(scale.intercept));
    Put(&ds, 0x0028, 0x1053, gdcm::VR::DS, Decimal(scale.slope));
  }
  if (!grey) {
    if (secondary) {
      // A Secondary Capture's rescale names its unit; these are the source's
      // own values, of a unit this file does not know.
      Put(&ds, 0x0028, 0x1054, gdcm::VR::LO, "US");
    }
    if (scale.hasWindow && scale.windowWidth > 0.0) {
      Put(&ds, 0x0028, 0x1050, gdcm::VR::DS, Decimal(scale.windowCenter));
      Put(&ds, 0x0028, 0x1051, gdcm::VR::DS, Decimal(scale.windowWidth));
    }
  }
  std::string pixels;
  if (grey) {
    // Padded to an even length, as every value is.
    pixels.assign(image.grey.begin(), image.grey.end());
    pixels.resize(pixels.size() + pixels.size() % 2, '\0');
  } else {
    pixels.assign(image.pixels.size() * 2, '\0');
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      pixels[2 * i] = static_cast<char>(image.pixels[i] & 0xFF);
      pixels[2 * i + 1] = static_cast<char>(image.pixels[i] >> 8);
    }
  }
  gdcm::DataElement pixelData(gdcm::Tag(0x7FE0, 0x0010));
  pixelData.SetVR(grey ? gdcm::VR::OB : gdcm::VR::OW);
  pixelData.SetByteValue(pixels.data(), static_cast<std::uint32_t>(pixels.size()));
  ds.Replace(pixelData);
  return ds;
}

// The Part 10 bytes of a data set.
bool Encode(const gdcm::DataSet& ds, const std::string& shown, std::string* bytes, std::string* error) {
  gdcm::Writer writer;
  writer.GetFile().SetDataSet(ds);
  // This has to agree with the low-byte-first layout that PutUnsignedShort and the pixel loop
  // produce by hand.
  writer.GetFile().GetHeader().SetDataSetTransferSyntax(gdcm::TransferSyntax::ExplicitVRLittleEndian);
  std::ostringstream out;
  writer.SetStream(out);
  // The stream is tested as well as the writer's result, so a failed write to memory does not pass
  // for a finished image.
  if (!writer.Write() || !out) {
    *error = FormatText("cannot write \"%s\": GDCM cannot encode the image", shown.c_str());
    return false;
  }
  *bytes = out.str();
  return true;
}

// Runs the body at once, so lambdas may capture by reference. Running out of memory is passed on
// to the caller, while other exceptions become an error text and false.
template <typename Body>
bool Guarded(const std::string& shown, std::string* error, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    *error = FormatText("cannot write \"%s\": %s", shown.c_str(), e.what());
  } catch (...) {
    *error = FormatText("cannot write \"%s\"", shown.c_str());
  }
  return false;
}

}  // namespace

DicomSource DicomSourceOfSeries(const Series& series) {
  DicomSource source;
  if (series.slices.empty()) {
    return source;
  }
  const SliceHeader& middle = series.slices[series.slices.size() / 2].header;
  if (middle.sopInstanceUid.empty()) {
    return source;
  }
  source.attributes = middle.identity;
  source.modality = middle.modality;
  const std::string number = SourceText(source, 0x0020, 0x0011);
  double value = 0.0;
  if (ParseDecimals(number.data(), number.size(), &value, 1) && value >= 1.0 && value <= 2147483647.0) {
    source.seriesNumber = static_cast<int>(value);
  }
  // The frames of one file are one instance, wherever they lie in the
  // stack.
  std::map<std::string, std::size_t> index;
  for (const Slice& slice : series.slices) {
    const SliceHeader& h = slice.header;
    if (h.sopInstanceUid.empty()) {
      continue;
    }
    const auto found = index.emplace(h.sopInstanceUid, source.instances.size());
    if (found.second) {
      source.instances.push_back({h.sopClassUid, h.sopInstanceUid, {}});
    }
    if (h.frame > 0) {
      source.instances[found.first->second].frames.push_back(h.frame);
    }
  }
  return source;
}

bool EncodeDicomSection(const SectionImage& image, const ValueScale& scale, const DicomSource& source,
                        const DerivedSeriesInfo& info, const std::string& shown, std::string* bytes,
                        std::string* error, SourceInstance* written) {
  return Guarded(shown, error, [&] {
    const std::string sopUid = NewUid();
    if (!CheckImage(image, scale, shown, error) ||
        !Encode(DerivedImage(image, scale, source, info, NewIdentity(), 1, sopUid), shown, bytes, error)) {
      return false;
    }
    if (written != nullptr) {
      *written = {SopClass(image, source), sopUid, {}};
    }
    return true;
  });
}

bool EncodeDicomCrossSections(const std::vector<SectionImage>& cuts, const ValueScale& scale,
                              const DicomSource& source, const DerivedSeriesInfo& info,
                              const std::string& folder,
                              std::vector<std::pair<std::string, std::string>>* files, std::string* error) {
  return Guarded(folder, error, [&] {
    if (cuts.empty()) {
      *error = FormatText("cannot write \"%s\": there are no cross-sections", folder.c_str());
      return false;
    }
    if (cuts.size() > 99999999) {
      *error = FormatText("cannot write \"%s\": too many cross-sections", folder.c_str());
      return false;
    }
    const SeriesIdentity identity = NewIdentity();
    std::vector<std::pair<std::string, std::string>> encoded;
    for (std::size_t n = 0; n < cuts.size(); ++n) {
      const std::string name = FormatText("cut%04zu.dcm", n + 1);
      const std::string shown = (fs::path(folder) / name).string();
      std::string bytes;
      if (!CheckImage(cuts[n], scale, shown, error) ||
          !Encode(DerivedImage(cuts[n], scale, source, info, identity, static_cast<int>(n + 1), NewUid()),
                  shown, &bytes, error)) {
        return false;
      }
      encoded.emplace_back(name, std::move(bytes));
    }
    *files = std::move(encoded);
    return true;
  });
}

bool WriteDicomSection(const std::string& path, const SectionImage& image, const ValueScale& scale,
                       const DicomSource& source, const DerivedSeriesInfo& info, std::string* error) {
  std::string bytes;
  return EncodeDicomSection(image, scale, source, info, path, &bytes, error) &&
         WriteFileAtomically(path, bytes, error);
}

bool WriteDicomCrossSections(const std::string& folder, const std::vector<SectionImage>& cuts,
                             const ValueScale& scale, const DicomSource& source,
                             const DerivedSeriesInfo& info, std::string* error) {
  std::vector<std::pair<std::string, std::string>> files;
  return EncodeDicomCrossSections(cuts, scale, source, info, folder, &files, error) &&
         WriteFolderAtomically(folder, files, error);
}

}  // namespace mpr::series
