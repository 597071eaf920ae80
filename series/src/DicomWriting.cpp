#include <mpr/series/DicomWriting.h>

#include <gdcmDataSet.h>
#include <gdcmFileMetaInformation.h>
#include <gdcmReader.h>
#include <gdcmTrace.h>
#include <gdcmUIDGenerator.h>
#include <gdcmWriter.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <sstream>
#include <utility>

#include <mpr/series/DicomValues.h>
#include <mpr/series/OutputFile.h>
#include <mpr/series/Text.h>

namespace mpr::series {
namespace {

namespace fs = std::filesystem;

constexpr char kCtImageStorage[] = "1.2.840.10008.5.1.4.1.1.2";
constexpr char kMrImageStorage[] = "1.2.840.10008.5.1.4.1.1.4";
constexpr char kSecondaryCaptureStorage[] = "1.2.840.10008.5.1.4.1.1.7";

struct Copied {
  const char* vr;
  std::uint16_t group;
  std::uint16_t element;
  bool type2;  // written empty when the source has none
};

// What derived images take over: patient, study, frame of reference, the
// character set of the texts, and what the CT and MR IODs ask of every
// image.
constexpr Copied kCopied[] = {
    {"CS", 0x0008, 0x0005, false},  // SpecificCharacterSet
    {"PN", 0x0010, 0x0010, true},   // PatientName
    {"LO", 0x0010, 0x0020, true},   // PatientID
    {"LO", 0x0010, 0x0021, false},  // IssuerOfPatientID
    {"DA", 0x0010, 0x0030, true},   // PatientBirthDate
    {"CS", 0x0010, 0x0040, true},   // PatientSex
    {"AS", 0x0010, 0x1010, false},  // PatientAge
    {"DS", 0x0010, 0x1020, false},  // PatientSize
    {"DS", 0x0010, 0x1030, false},  // PatientWeight
    {"UI", 0x0020, 0x000D, false},  // StudyInstanceUID (new when absent)
    {"DA", 0x0008, 0x0020, true},   // StudyDate
    {"TM", 0x0008, 0x0030, true},   // StudyTime
    {"PN", 0x0008, 0x0090, true},   // ReferringPhysicianName
    {"SH", 0x0020, 0x0010, true},   // StudyID
    {"SH", 0x0008, 0x0050, true},   // AccessionNumber
    {"LO", 0x0008, 0x1030, false},  // StudyDescription
    {"UI", 0x0020, 0x0052, false},  // FrameOfReferenceUID (new when absent)
    {"LO", 0x0020, 0x1040, true},   // PositionReferenceIndicator
    {"CS", 0x0018, 0x5100, false},  // PatientPosition
    {"CS", 0x0020, 0x0060, false},  // Laterality
    {"CS", 0x0018, 0x0015, false},  // BodyPartExamined
    {"DS", 0x0018, 0x0060, false},  // KVP
    {"CS", 0x0018, 0x0020, false},  // ScanningSequence
    {"CS", 0x0018, 0x0021, false},  // SequenceVariant
    {"CS", 0x0018, 0x0022, false},  // ScanOptions
    {"CS", 0x0018, 0x0023, false},  // MRAcquisitionType
    {"DS", 0x0018, 0x0080, false},  // RepetitionTime
    {"DS", 0x0018, 0x0081, false},  // EchoTime
    {"IS", 0x0018, 0x0091, false},  // EchoTrainLength
};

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

void PutUnsignedShort(gdcm::DataSet* ds, std::uint16_t group, std::uint16_t element, std::uint16_t value) {
  const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  gdcm::DataElement de(gdcm::Tag(group, element));
  de.SetVR(gdcm::VR::US);
  de.SetByteValue(bytes, 2);
  ds->Replace(de);
}

bool Has(const DicomSource& source, std::uint16_t group, std::uint16_t element) {
  for (const SourceAttribute& a : source.attributes) {
    if (a.group == group && a.element == element && !TrimValue(a.value.data(), a.value.size()).empty()) {
      return true;
    }
  }
  return false;
}

// A number as a decimal string (DS) of at most 16 characters, as precise as
// that allows.
std::string Decimal(double value) {
  if (value == 0.0) {
    return "0";
  }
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
    text += (i > 0 ? "\\" : "") + Decimal(values[i]);
  }
  return text;
}

std::string NewUid() {
  gdcm::UIDGenerator generator;
  return generator.Generate();
}

// The UIDs and times every image of one derived series shares.
struct SeriesIdentity {
  std::string series_uid;
  std::string study_uid;           // for a source without one
  std::string frame_of_reference;  // for a source without one
  std::string date;                // YYYYMMDD, local time
  std::string time;                // HHMMSS
};

SeriesIdentity NewIdentity() {
  SeriesIdentity identity;
  identity.series_uid = NewUid();
  identity.study_uid = NewUid();
  identity.frame_of_reference = NewUid();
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
  if (source.modality == "MR" && Has(source, 0x0018, 0x0020) && Has(source, 0x0018, 0x0021)) {
    return kMrImageStorage;
  }
  return kSecondaryCaptureStorage;
}

bool CheckImage(const SectionImage& image, const ValueScale& scale, const std::string& shown,
                std::string* error) {
  std::string reason;
  if (!CheckSectionImage(image, scale, &reason)) {
    *error = FormatText("cannot write \"%s\": %s", shown.c_str(), reason.c_str());
    return false;
  }
  if (image.columns > 65535 || image.rows > 65535) {
    *error = FormatText("cannot write \"%s\": %d x %d pixels are more than a DICOM image holds",
                        shown.c_str(), image.columns, image.rows);
    return false;
  }
  return true;
}

gdcm::DataSet DerivedImage(const SectionImage& image, const ValueScale& scale, const DicomSource& source,
                           const DerivedSeriesInfo& info, const SeriesIdentity& identity, int instance) {
  gdcm::DataSet ds;
  const std::string sop_class = SopClass(image, source);
  const bool secondary = sop_class == kSecondaryCaptureStorage;
  for (const Copied& c : kCopied) {
    if (c.type2) {
      Put(&ds, c.group, c.element, gdcm::VR::GetVRType(c.vr), "");
    }
  }
  for (const SourceAttribute& a : source.attributes) {
    const gdcm::VR vr = gdcm::VR::GetVRType(a.vr.c_str());
    gdcm::DataElement de(gdcm::Tag(a.group, a.element));
    de.SetVR(vr);
    de.SetByteValue(a.value.data(), static_cast<std::uint32_t>(a.value.size()));
    ds.Replace(de);
  }
  if (!Has(source, 0x0020, 0x000D)) {
    Put(&ds, 0x0020, 0x000D, gdcm::VR::UI, identity.study_uid);
  }
  Put(&ds, 0x0008, 0x0008, gdcm::VR::CS, "DERIVED\\SECONDARY\\REFORMATTED");
  Put(&ds, 0x0008, 0x0016, gdcm::VR::UI, sop_class);
  Put(&ds, 0x0008, 0x0018, gdcm::VR::UI, NewUid());
  Put(&ds, 0x0008, 0x0012, gdcm::VR::DA, identity.date);
  Put(&ds, 0x0008, 0x0013, gdcm::VR::TM, identity.time);
  Put(&ds, 0x0008, 0x0021, gdcm::VR::DA, identity.date);
  Put(&ds, 0x0008, 0x0031, gdcm::VR::TM, identity.time);
  Put(&ds, 0x0008, 0x0023, gdcm::VR::DA, identity.date);
  Put(&ds, 0x0008, 0x0033, gdcm::VR::TM, identity.time);
  Put(&ds, 0x0008, 0x0060, gdcm::VR::CS, source.modality.empty() ? "OT" : source.modality);
  Put(&ds, 0x0008, 0x0070, gdcm::VR::LO, "");
  Put(&ds, 0x0008, 0x103E, gdcm::VR::LO, info.description);
  Put(&ds, 0x0020, 0x000E, gdcm::VR::UI, identity.series_uid);
  Put(&ds, 0x0020, 0x0011, gdcm::VR::IS, info.series_number > 0 ? std::to_string(info.series_number) : "");
  Put(&ds, 0x0020, 0x0013, gdcm::VR::IS, std::to_string(instance));
  // Type 2C in the General Series module: empty where the source does not
  // say (a paired body part, a CT or MR image without an orientation code).
  if (!Has(source, 0x0020, 0x0060)) {
    Put(&ds, 0x0020, 0x0060, gdcm::VR::CS, "");
  }
  if ((sop_class == kCtImageStorage || sop_class == kMrImageStorage) && !Has(source, 0x0018, 0x5100)) {
    Put(&ds, 0x0018, 0x5100, gdcm::VR::CS, "");
  }
  if (sop_class == kCtImageStorage) {
    Put(&ds, 0x0020, 0x0012, gdcm::VR::IS, "");  // AcquisitionNumber
    if (!Has(source, 0x0018, 0x0060)) {
      Put(&ds, 0x0018, 0x0060, gdcm::VR::DS, "");
    }
  }
  if (sop_class == kMrImageStorage) {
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

  const ImagePlane& p = image.plane;
  const double spacing[2] = {p.row_spacing, p.column_spacing};
  Put(&ds, 0x0028, 0x0030, gdcm::VR::DS, Decimals(spacing, 2));
  if (image.curved) {
    // No plane holds a panoramic: it has no position or orientation, and its
    // column spacing is a length along the curve.
    const char* what =
        "Panoramic reformat: each column is a sample along a curve; the column PixelSpacing is the step "
        "along "
        "the curve, the row PixelSpacing the step across the slices; the image has no plane";
    Put(&ds, 0x0008, 0x2111, gdcm::VR::ST, what);
    Put(&ds, 0x0020, 0x4000, gdcm::VR::LT, what);
    Put(&ds, 0x0020, 0x0020, gdcm::VR::CS, "");  // PatientOrientation: unknown
  } else {
    double orientation[6];
    for (int a = 0; a < 3; ++a) {
      orientation[a] = p.row_direction[a];
      orientation[3 + a] = p.column_direction[a];
    }
    Put(&ds, 0x0008, 0x2111, gdcm::VR::ST, "Planar reformat of the source series");
    Put(&ds, 0x0020, 0x0032, gdcm::VR::DS, Decimals(p.origin, 3));
    Put(&ds, 0x0020, 0x0037, gdcm::VR::DS, Decimals(orientation, 6));
    Put(&ds, 0x0018, 0x0050, gdcm::VR::DS, "");  // SliceThickness: a section has none of its own
    if (!Has(source, 0x0020, 0x0052)) {
      Put(&ds, 0x0020, 0x0052, gdcm::VR::UI, identity.frame_of_reference);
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
  PutUnsignedShort(&ds, 0x0028, 0x0103, image.is_signed ? 1 : 0);
  if (!grey) {
    Put(&ds, 0x0028, 0x1052, gdcm::VR::DS, Decimal(scale.intercept));
    Put(&ds, 0x0028, 0x1053, gdcm::VR::DS, Decimal(scale.slope));
    if (secondary) {
      // A Secondary Capture's rescale names its unit; these are the source's
      // own values, of a unit this file does not know.
      Put(&ds, 0x0028, 0x1054, gdcm::VR::LO, "US");
    }
    if (scale.has_window && scale.window_width > 0.0) {
      Put(&ds, 0x0028, 0x1050, gdcm::VR::DS, Decimal(scale.window_center));
      Put(&ds, 0x0028, 0x1051, gdcm::VR::DS, Decimal(scale.window_width));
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
  gdcm::DataElement pixel_data(gdcm::Tag(0x7FE0, 0x0010));
  pixel_data.SetVR(grey ? gdcm::VR::OB : gdcm::VR::OW);
  pixel_data.SetByteValue(pixels.data(), static_cast<std::uint32_t>(pixels.size()));
  ds.Replace(pixel_data);
  return ds;
}

// The Part 10 bytes of a data set.
bool Encode(const gdcm::DataSet& ds, const std::string& shown, std::string* bytes, std::string* error) {
  gdcm::Writer writer;
  writer.GetFile().SetDataSet(ds);
  writer.GetFile().GetHeader().SetDataSetTransferSyntax(gdcm::TransferSyntax::ExplicitVRLittleEndian);
  std::ostringstream out;
  writer.SetStream(out);
  if (!writer.Write() || !out) {
    *error = FormatText("cannot write \"%s\": GDCM cannot encode the image", shown.c_str());
    return false;
  }
  *bytes = out.str();
  return true;
}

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

bool ReadDicomSource(const std::string& path, DicomSource* source, std::string* error) {
  const std::string name = fs::path(path).filename().string();
  return Guarded(path, error, [&] {
    gdcm::Trace::SetDebug(false);
    gdcm::Trace::SetWarning(false);
    gdcm::Trace::SetError(false);
    gdcm::Reader reader;
    reader.SetFileName(path.c_str());
    // The pixel data are not needed.
    if (!reader.ReadUpToTag(gdcm::Tag(0x7FE0, 0x0010))) {
      *error = FormatText("%s cannot be read as DICOM", name.c_str());
      return false;
    }
    const gdcm::DataSet& ds = reader.GetFile().GetDataSet();
    DicomSource read;
    for (const Copied& c : kCopied) {
      const gdcm::Tag tag(c.group, c.element);
      if (!ds.FindDataElement(tag)) {
        continue;
      }
      const gdcm::ByteValue* value = ds.GetDataElement(tag).GetByteValue();
      if (value == nullptr) {
        continue;
      }
      read.attributes.push_back(
          {c.group, c.element, c.vr, std::string(value->GetPointer(), value->GetLength())});
    }
    const gdcm::Tag modality(0x0008, 0x0060);
    if (ds.FindDataElement(modality) && ds.GetDataElement(modality).GetByteValue() != nullptr) {
      const gdcm::ByteValue* value = ds.GetDataElement(modality).GetByteValue();
      read.modality = TrimValue(value->GetPointer(), value->GetLength());
    }
    *source = std::move(read);
    return true;
  });
}

bool EncodeDicomSection(const SectionImage& image, const ValueScale& scale, const DicomSource& source,
                        const DerivedSeriesInfo& info, const std::string& shown, std::string* bytes,
                        std::string* error) {
  return Guarded(shown, error, [&] {
    return CheckImage(image, scale, shown, error) &&
           Encode(DerivedImage(image, scale, source, info, NewIdentity(), 1), shown, bytes, error);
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
          !Encode(DerivedImage(cuts[n], scale, source, info, identity, static_cast<int>(n + 1)), shown,
                  &bytes, error)) {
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
