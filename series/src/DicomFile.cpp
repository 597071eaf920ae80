#include <mpr/series/DicomFile.h>

#include <gdcmAttribute.h>
#include <gdcmDataSet.h>
#include <gdcmImage.h>
#include <gdcmImageReader.h>
#include <gdcmReader.h>
#include <gdcmTrace.h>
#include <gdcmVersion.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include <mpr/series/DicomValues.h>
#include <mpr/series/Folder.h>
#include <mpr/series/Text.h>

namespace mpr::series {
namespace {

namespace fs = std::filesystem;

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

// True when the attribute is there and holds count well-formed numbers.
bool ReadDecimals(const gdcm::DataSet& ds, std::uint16_t group, std::uint16_t element, double* values,
                  std::size_t count) {
  const gdcm::ByteValue* value = FindValue(ds, group, element);
  if (value == nullptr) {
    return false;
  }
  return ParseDecimals(value->GetPointer(), value->GetLength(), values, count);
}

// A decimal attribute that is present but not `count` finite numbers counts
// as present with NaN values, for the series checks to name; only a missing
// or empty one counts as missing.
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

// An unsigned short attribute as the file holds it, before GDCM's pixel
// format puts nonsense right (BitsStored 0 or beyond BitsAllocated,
// PixelRepresentation 2, three samples of a greyscale image); -1 when it is
// missing or empty.
template <std::uint16_t kGroup, std::uint16_t kElement>
int RawUnsigned(const gdcm::DataSet& ds) {
  const gdcm::ByteValue* value = FindValue(ds, kGroup, kElement);
  if (value == nullptr || value->GetLength() < 2) {
    return -1;
  }
  gdcm::Attribute<kGroup, kElement> attribute;
  attribute.SetFromDataElement(ds.GetDataElement(gdcm::Tag(kGroup, kElement)));
  return static_cast<int>(attribute.GetValue());
}

void OverrideWithRaw(int raw, int* field) {
  if (raw >= 0) {
    *field = raw;
  }
}

// What the data set itself says, the raw format values included.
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

void ReadHeader(const gdcm::Image& image, const gdcm::DataSet& ds, SliceHeader* header) {
  SliceHeader& h = *header;
  const unsigned int dimensions = image.GetNumberOfDimensions();
  h.columns = static_cast<int>(std::min<unsigned int>(image.GetDimension(0), INT_MAX));
  h.rows = static_cast<int>(std::min<unsigned int>(image.GetDimension(1), INT_MAX));
  h.frames = dimensions >= 3 ? static_cast<int>(std::min<unsigned int>(image.GetDimension(2), INT_MAX)) : 1;
  const gdcm::PixelFormat& format = image.GetPixelFormat();
  h.samples_per_pixel = format.GetSamplesPerPixel();
  h.bits_allocated = format.GetBitsAllocated();
  h.bits_stored = format.GetBitsStored();
  h.pixel_representation = format.GetPixelRepresentation();
  ReadDataSetValues(ds, header);
}

// A kind the series checks take, and so one that is decoded.
bool IsDecodedKind(const SliceHeader& h) {
  return h.frames == 1 && h.samples_per_pixel == 1 && (h.bits_allocated == 8 || h.bits_allocated == 16) &&
         h.bits_stored >= 1 && h.bits_stored <= h.bits_allocated && h.pixel_representation >= 0 &&
         h.pixel_representation <= 1 && h.columns >= 1 && h.rows >= 1;
}

// Keeps only the stored bits: what lies above them may hold overlays or
// noise, and signed values are extended from their own top bit.
std::uint16_t StoredValue(std::uint16_t raw, int bits_stored, bool is_signed) {
  if (bits_stored >= 16) {
    return raw;
  }
  const std::uint16_t mask = static_cast<std::uint16_t>((1u << bits_stored) - 1u);
  std::uint16_t stored = raw & mask;
  if (is_signed && (stored & (1u << (bits_stored - 1))) != 0) {
    stored = static_cast<std::uint16_t>(stored | ~mask);
  }
  return stored;
}

bool DecodePixels(const gdcm::Image& image, const std::string& name, Slice* slice, std::string* error) {
  const SliceHeader& h = slice->header;
  const long long pixel_count = static_cast<long long>(h.columns) * h.rows;
  if (pixel_count > kMaxSlicePixels) {
    *error = FormatText("%s is %d x %d pixels, more than is read", name.c_str(), h.columns, h.rows);
    return false;
  }
  const std::size_t bytes_per_pixel = static_cast<std::size_t>(h.bits_allocated / 8);
  const std::size_t expected = static_cast<std::size_t>(pixel_count) * bytes_per_pixel;
  if (image.GetBufferLength() != expected) {
    *error = FormatText("%s: its pixel data decode to %lu bytes, not the %zu of a %d x %d image",
                        name.c_str(), image.GetBufferLength(), expected, h.columns, h.rows);
    return false;
  }
  std::vector<char> buffer(expected);
  if (!image.GetBuffer(buffer.data())) {
    *error = FormatText("%s: its pixel data cannot be decoded (damaged, or an encoding GDCM does not read)",
                        name.c_str());
    return false;
  }
  const bool is_signed = h.pixel_representation != 0;
  slice->pixels.resize(static_cast<std::size_t>(pixel_count));
  for (std::size_t i = 0; i < slice->pixels.size(); ++i) {
    std::uint16_t raw;
    if (bytes_per_pixel == 1) {
      const auto byte = static_cast<std::uint8_t>(buffer[i]);
      raw = is_signed ? static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(byte)))
                      : byte;
      if (h.bits_stored < 8) {
        raw = StoredValue(byte, h.bits_stored, is_signed);
      }
    } else {
      // GDCM hands out decoded samples in little-endian order.
      raw = static_cast<std::uint16_t>(static_cast<std::uint8_t>(buffer[2 * i]) |
                                       static_cast<std::uint8_t>(buffer[2 * i + 1]) << 8);
      raw = StoredValue(raw, h.bits_stored, is_signed);
    }
    slice->pixels[i] = raw;
  }
  return true;
}

bool HasPart10Preamble(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  char head[132];
  if (!file.read(head, sizeof(head))) {
    return false;
  }
  return std::memcmp(head + 128, "DICM", 4) == 0;
}

FileKind ReadFileUnguarded(const fs::path& path, Slice* slice, std::string* error) {
  const std::string name = path.filename().string();
  {
    std::ifstream probe(path, std::ios::binary);
    if (!probe) {
      *error = FormatText("cannot open %s: %s", path.string().c_str(), std::strerror(errno));
      return FileKind::kFailed;
    }
  }
  gdcm::Trace::SetDebug(false);
  gdcm::Trace::SetError(false);
  // GDCM reads a file whose pixel data end early as if they were complete
  // and only says so in a warning; that warning is the one sign of a slice
  // cut short, which must not pass for a picture.
  static std::ostringstream warnings;
  warnings.str(std::string());
  gdcm::Trace::SetWarningStream(warnings);
  gdcm::Trace::SetWarning(true);
  gdcm::ImageReader reader;
  reader.SetFileName(path.string().c_str());
  const bool read = reader.Read();
  gdcm::Trace::SetWarning(false);
  if (read && warnings.str().find("Incomplete Pixel Data") != std::string::npos) {
    *error = FormatText("%s is cut short: its pixel data end before the image does", name.c_str());
    return FileKind::kFailed;
  }
  if (!read) {
    // A file that does not even start as DICOM is something else the folder
    // holds. A DICOM file without pixel data is a report, a DICOMDIR...;
    // one with pixel data that GDCM cannot take is a damaged slice, which
    // must not silently leave a gap.
    if (!HasPart10Preamble(path)) {
      return FileKind::kSkipped;
    }
    gdcm::Reader plain;
    plain.SetFileName(path.string().c_str());
    if (plain.Read() && !plain.GetFile().GetDataSet().FindDataElement(gdcm::Tag(0x7FE0, 0x0010))) {
      return FileKind::kSkipped;
    }
    *error = FormatText(
        "%s is a DICOM file whose image cannot be read (damaged, or an encoding GDCM does not read)",
        name.c_str());
    return FileKind::kUnreadable;
  }
  SliceHeader& h = slice->header;
  h.source = name;
  ReadHeader(reader.GetImage(), reader.GetFile().GetDataSet(), &h);
  // Kinds the series checks refuse are not decoded: their size could be
  // anything.
  if (!IsDecodedKind(h)) {
    return FileKind::kSlice;
  }
  const long long pixel_count = static_cast<long long>(h.columns) * h.rows;
  if (pixel_count > kMaxSlicePixels) {
    *error = FormatText("%s is %d x %d pixels, more than is read", name.c_str(), h.columns, h.rows);
    return FileKind::kFailed;
  }
  // Uncompressed pixel data shorter than the header's image would be
  // decoded padded with zeros, a picture of nothing; checked before the
  // image's memory is taken, so that a header cannot make it large.
  const std::uint64_t expected =
      static_cast<std::uint64_t>(pixel_count) * static_cast<unsigned>(h.bits_allocated / 8);
  const gdcm::DataSet& ds = reader.GetFile().GetDataSet();
  const gdcm::Tag pixel_tag(0x7FE0, 0x0010);
  const gdcm::ByteValue* native =
      ds.FindDataElement(pixel_tag) ? ds.GetDataElement(pixel_tag).GetByteValue() : nullptr;
  if (native != nullptr && native->GetLength() < expected) {
    *error = FormatText("%s: its pixel data hold %llu bytes, not the %llu of a %d x %d image", name.c_str(),
                        static_cast<unsigned long long>(native->GetLength()),
                        static_cast<unsigned long long>(expected), h.columns, h.rows);
    return FileKind::kFailed;
  }
  return DecodePixels(reader.GetImage(), name, slice, error) ? FileKind::kSlice : FileKind::kFailed;
}

FileKind ReadHeaderUnguarded(const fs::path& path, SliceHeader* header, std::string* error) {
  gdcm::Trace::SetDebug(false);
  gdcm::Trace::SetError(false);
  gdcm::Trace::SetWarning(false);
  gdcm::Reader reader;
  reader.SetFileName(path.string().c_str());
  // Up to the pixel data element and including it, so that a file without
  // one (a DICOMDIR, a report) counts as no image. Its value is read as the
  // file stores it, which costs the file's size, never the decoded image's
  // that the header may claim. (Skipping it would drop the element too.)
  const gdcm::Tag pixel_tag(0x7FE0, 0x0010);
  if (!reader.ReadUpToTag(pixel_tag)) {
    if (!HasPart10Preamble(path)) {
      return FileKind::kSkipped;
    }
    *error = FormatText("%s is a DICOM file that GDCM cannot read", path.filename().string().c_str());
    return FileKind::kUnreadable;
  }
  const gdcm::DataSet& ds = reader.GetFile().GetDataSet();
  SliceHeader h;
  h.source = path.filename().string();
  h.columns = -1;
  h.rows = -1;
  ReadDataSetValues(ds, &h);
  if (h.columns < 0 || h.rows < 0 || !ds.FindDataElement(pixel_tag)) {
    return FileKind::kSkipped;
  }
  const std::string frames = ReadText(ds, 0x0028, 0x0008);
  if (!frames.empty()) {
    double value = 0;
    h.frames = ParseDecimals(frames.data(), frames.size(), &value, 1) && value >= 0 && value <= INT_MAX
                   ? static_cast<int>(value)
                   : 0;
  }
  *header = std::move(h);
  return FileKind::kSlice;
}

}  // namespace

FileKind ReadDicomHeader(const std::string& path, SliceHeader* header, std::string* error) {
  const std::string name = fs::path(path).filename().string();
  try {
    return ReadHeaderUnguarded(fs::path(path), header, error);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    *error = FormatText("%s cannot be read: %s", name.c_str(), e.what());
  } catch (...) {
    *error = FormatText("%s cannot be read", name.c_str());
  }
  return FileKind::kUnreadable;
}

std::uint64_t DecodedBytes(const SliceHeader& header) {
  if (!IsDecodedKind(header)) {
    return 0;
  }
  return static_cast<std::uint64_t>(header.columns) * static_cast<std::uint64_t>(header.rows) *
         sizeof(std::uint16_t);
}

FileKind ReadDicomFile(const std::string& path, Slice* slice, std::string* error) {
  const std::string name = fs::path(path).filename().string();
  try {
    return ReadFileUnguarded(fs::path(path), slice, error);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    *error = FormatText("%s cannot be read: %s", name.c_str(), e.what());
  } catch (...) {
    *error = FormatText("%s cannot be read", name.c_str());
  }
  return FileKind::kUnreadable;
}

bool ReadFolder(const std::string& folder, std::vector<Slice>* slices, FolderReport* report,
                std::string* error) {
  std::vector<std::string> files;
  if (!ListFolder(folder, &files, error)) {
    return false;
  }
  std::vector<Slice> read;
  FolderReport found;
  for (const std::string& file : files) {
    Slice slice;
    switch (ReadDicomFile(file, &slice, error)) {
      case FileKind::kSlice:
        read.push_back(std::move(slice));
        break;
      case FileKind::kSkipped:
        ++found.skipped;
        break;
      case FileKind::kUnreadable:
        found.unreadable.push_back(*error);
        break;
      case FileKind::kFailed:
        return false;
    }
  }
  if (read.empty()) {
    *error = NoImagesReason(folder, found);
    return false;
  }
  *slices = std::move(read);
  *report = found;
  return true;
}

std::string NoImagesReason(const std::string& folder, const FolderReport& report) {
  if (!report.unreadable.empty()) {
    return FormatText("no DICOM images in the folder %s (%d other files, %zu that GDCM cannot read)",
                      folder.c_str(), report.skipped, report.unreadable.size());
  }
  return report.skipped > 0
             ? FormatText("no DICOM images in the folder %s (%d other files)", folder.c_str(), report.skipped)
             : FormatText("no DICOM images in the folder %s (it is empty)", folder.c_str());
}

std::string GdcmLibraryVersion() { return gdcm::Version::GetVersion(); }

}  // namespace mpr::series
