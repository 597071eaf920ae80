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
#include <set>
#include <sstream>

#include <mpr/series/DicomValues.h>
#include <mpr/series/Folder.h>
#include <mpr/series/Text.h>

#include "DataSetValues.h"
#include "DicomSource.h"
#include "ElementLengths.h"
#include "StoredValues.h"

namespace mpr::series {
namespace {

using detail::ReadDataSetValues;
using detail::ReadText;

void ReadHeader(const gdcm::Image& image, const gdcm::DataSet& ds, SliceHeader* header) {
  SliceHeader& h = *header;
  const unsigned int dimensions = image.GetNumberOfDimensions();
  h.columns = static_cast<int>(std::min<unsigned int>(image.GetDimension(0), INT_MAX));
  h.rows = static_cast<int>(std::min<unsigned int>(image.GetDimension(1), INT_MAX));
  h.frames = dimensions >= 3 ? static_cast<int>(std::min<unsigned int>(image.GetDimension(2), INT_MAX)) : 1;
  const gdcm::PixelFormat& format = image.GetPixelFormat();
  h.samplesPerPixel = format.GetSamplesPerPixel();
  h.bitsAllocated = format.GetBitsAllocated();
  h.bitsStored = format.GetBitsStored();
  h.pixelRepresentation = format.GetPixelRepresentation();
  ReadDataSetValues(ds, header);
}

// A kind the series checks take, and so one that is decoded.
bool IsDecodedKind(const SliceHeader& h) {
  return h.frames == 1 && h.samplesPerPixel == 1 && (h.bitsAllocated == 8 || h.bitsAllocated == 16) &&
         h.bitsStored >= 1 && h.bitsStored <= h.bitsAllocated && h.pixelRepresentation >= 0 &&
         h.pixelRepresentation <= 1 && h.columns >= 1 && h.rows >= 1;
}

bool DecodePixels(const gdcm::Image& image, const std::string& name, Slice* slice, std::string* error) {
  const SliceHeader& h = slice->header;
  const long long pixelCount = static_cast<long long>(h.columns) * h.rows;
  if (pixelCount > kMaxSlicePixels) {
    *error = FormatText("%s is %d x %d pixels, more than is read", name.c_str(), h.columns, h.rows);
    return false;
  }
  const std::size_t bytesPerPixel = static_cast<std::size_t>(h.bitsAllocated / 8);
  const std::size_t expected = static_cast<std::size_t>(pixelCount) * bytesPerPixel;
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
  slice->pixels.resize(static_cast<std::size_t>(pixelCount));
  detail::DecodeSamples(buffer.data(), slice->pixels.size(), h.bitsAllocated, h.bitsStored,
                        h.pixelRepresentation != 0, slice->pixels.data());
  return true;
}

bool HasPart10Preamble(const detail::DicomSource& source) {
  std::unique_ptr<std::istream> file = source.Open();
  char head[132];
  if (!file || !file->read(head, sizeof(head))) {
    return false;
  }
  return std::memcmp(head + 128, "DICM", 4) == 0;
}

// The stated lengths checked against the file's size before GDCM takes
// memory for them. False with a reason for a length beyond the file or a
// structure that breaks off: a DICOM file no reader can take as it stands,
// as one GDCM cannot parse, or without a Part 10 preamble no DICOM file.
bool LengthsFit(const detail::DicomSource& source, detail::PixelDataItems* pixels, std::string* error) {
  std::unique_ptr<std::istream> in = source.Open();
  std::uint64_t size = 0;
  if (!in || !source.Size(&size)) {
    return true;
  }
  return detail::CheckElementLengths(*in, size, source.name, pixels, error);
}

// RLE pixel data checked before GDCM's decoder sees them: it reads out of
// bounds on some malformed segments, drops what overruns a frame and fills
// what is missing silently.
bool RleFits(const detail::DicomSource& source, const detail::PixelDataItems& pixels, std::string* error) {
  std::unique_ptr<std::istream> in = source.Open();
  return !in || detail::CheckRleFragments(*in, pixels, source.name, error);
}

FileKind ReadFileUnguarded(const detail::DicomSource& source, Slice* slice, std::string* error) {
  const std::string& name = source.name;
  if (source.bytes == nullptr) {
    std::ifstream probe(source.path, std::ios::binary);
    if (!probe) {
      *error = FormatText("cannot open %s: %s", source.path.c_str(), std::strerror(errno));
      return FileKind::kFailed;
    }
  }
  detail::PixelDataItems pixels;
  if (!LengthsFit(source, &pixels, error)) {
    return HasPart10Preamble(source) ? FileKind::kUnreadable : FileKind::kSkipped;
  }
  if (pixels.cutShort) {
    *error = FormatText("%s is cut short: its pixel data end before the image does", name.c_str());
    return FileKind::kFailed;
  }
  if (!RleFits(source, pixels, error)) {
    return FileKind::kFailed;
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
  std::unique_ptr<std::istream> stream;
  source.Attach(&reader, &stream);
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
    if (!HasPart10Preamble(source)) {
      return FileKind::kSkipped;
    }
    gdcm::Reader plain;
    std::unique_ptr<std::istream> plainStream;
    source.Attach(&plain, &plainStream);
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
  const long long pixelCount = static_cast<long long>(h.columns) * h.rows;
  if (pixelCount > kMaxSlicePixels) {
    *error = FormatText("%s is %d x %d pixels, more than is read", name.c_str(), h.columns, h.rows);
    return FileKind::kFailed;
  }
  // Uncompressed pixel data shorter than the header's image would be
  // decoded padded with zeros, a picture of nothing; checked before the
  // image's memory is taken, so that a header cannot make it large.
  const std::uint64_t expected =
      static_cast<std::uint64_t>(pixelCount) * static_cast<unsigned>(h.bitsAllocated / 8);
  const gdcm::DataSet& ds = reader.GetFile().GetDataSet();
  const gdcm::Tag pixelTag(0x7FE0, 0x0010);
  const gdcm::ByteValue* native =
      ds.FindDataElement(pixelTag) ? ds.GetDataElement(pixelTag).GetByteValue() : nullptr;
  if (native != nullptr && native->GetLength() < expected) {
    *error = FormatText("%s: its pixel data hold %llu bytes, not the %llu of a %d x %d image", name.c_str(),
                        static_cast<unsigned long long>(native->GetLength()),
                        static_cast<unsigned long long>(expected), h.columns, h.rows);
    return FileKind::kFailed;
  }
  return DecodePixels(reader.GetImage(), name, slice, error) ? FileKind::kSlice : FileKind::kFailed;
}

FileKind ReadHeaderUnguarded(const detail::DicomSource& source, SliceHeader* header, std::string* error) {
  detail::PixelDataItems pixels;
  if (!LengthsFit(source, &pixels, error)) {
    return HasPart10Preamble(source) ? FileKind::kUnreadable : FileKind::kSkipped;
  }
  // Said now, not when decoding: some of GDCM's readings take a stated
  // length whole even when the value is skipped.
  if (pixels.cutShort) {
    *error = FormatText("%s is cut short: its pixel data end before the image does", source.name.c_str());
    return FileKind::kFailed;
  }
  gdcm::Trace::SetDebug(false);
  gdcm::Trace::SetError(false);
  gdcm::Trace::SetWarning(false);
  gdcm::Reader reader;
  std::unique_ptr<std::istream> stream;
  source.Attach(&reader, &stream);
  // Up to the pixel data element and including it, so that a file without
  // one (a DICOMDIR, a report) counts as no image. (Skipping it would drop
  // the element too.)
  // Where the walk of the lengths found the pixel data, they are skipped
  // instead: GDCM would take their stated length, not the stored one.
  const gdcm::Tag pixelTag(0x7FE0, 0x0010);
  std::set<gdcm::Tag> skipped;
  if (pixels.found) {
    skipped.insert(pixelTag);
  }
  if (!reader.ReadUpToTag(pixelTag, skipped)) {
    if (!HasPart10Preamble(source)) {
      return FileKind::kSkipped;
    }
    *error = FormatText("%s is a DICOM file that GDCM cannot read", source.name.c_str());
    return FileKind::kUnreadable;
  }
  const gdcm::DataSet& ds = reader.GetFile().GetDataSet();
  SliceHeader h;
  h.source = source.name;
  h.columns = -1;
  h.rows = -1;
  ReadDataSetValues(ds, &h);
  if (h.columns < 0 || h.rows < 0 || !(pixels.found || ds.FindDataElement(pixelTag))) {
    return FileKind::kSkipped;
  }
  const std::string frames = ReadText(ds, 0x0028, 0x0008);
  if (!frames.empty()) {
    double value = 0;
    // A count beyond int stays a multi-frame file's, for the multi-frame
    // reader to refuse with the count the file states.
    h.frames = ParseDecimals(frames.data(), frames.size(), &value, 1) && value >= 0
                   ? static_cast<int>(std::min<double>(value, INT_MAX))
                   : 0;
  }
  *header = std::move(h);
  return FileKind::kSlice;
}

}  // namespace

namespace {

FileKind ReadHeaderGuarded(const detail::DicomSource& source, SliceHeader* header, std::string* error) {
  try {
    return ReadHeaderUnguarded(source, header, error);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    *error = FormatText("%s cannot be read: %s", source.name.c_str(), e.what());
  } catch (...) {
    *error = FormatText("%s cannot be read", source.name.c_str());
  }
  return FileKind::kUnreadable;
}

}  // namespace

FileKind ReadDicomHeader(const std::string& path, SliceHeader* header, std::string* error) {
  return ReadHeaderGuarded(detail::DicomSource::File(path), header, error);
}

FileKind ReadDicomHeaderBytes(const std::string& bytes, const std::string& name, SliceHeader* header,
                              std::string* error) {
  return ReadHeaderGuarded(detail::DicomSource::Memory(bytes, name), header, error);
}

std::uint64_t DecodedBytes(const SliceHeader& header) {
  if (!IsDecodedKind(header)) {
    return 0;
  }
  return static_cast<std::uint64_t>(header.columns) * static_cast<std::uint64_t>(header.rows) *
         sizeof(std::uint16_t);
}

namespace {

FileKind ReadFileGuarded(const detail::DicomSource& source, Slice* slice, std::string* error) {
  const std::string& name = source.name;
  try {
    return ReadFileUnguarded(source, slice, error);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    *error = FormatText("%s cannot be read: %s", name.c_str(), e.what());
  } catch (...) {
    *error = FormatText("%s cannot be read", name.c_str());
  }
  return FileKind::kUnreadable;
}

}  // namespace

FileKind ReadDicomFile(const std::string& path, Slice* slice, std::string* error) {
  return ReadFileGuarded(detail::DicomSource::File(path), slice, error);
}

FileKind ReadDicomBytes(const std::string& bytes, const std::string& name, Slice* slice, std::string* error) {
  return ReadFileGuarded(detail::DicomSource::Memory(bytes, name), slice, error);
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
