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

#include "DataSetValues.h"
#include "StoredValues.h"

namespace mpr::series {
namespace {

namespace fs = std::filesystem;

using detail::FindValue;
using detail::ReadDataSetValues;
using detail::ReadText;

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
  slice->pixels.resize(static_cast<std::size_t>(pixel_count));
  detail::DecodeSamples(buffer.data(), slice->pixels.size(), h.bits_allocated, h.bits_stored,
                        h.pixel_representation != 0, slice->pixels.data());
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
