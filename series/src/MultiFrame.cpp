#include <mpr/series/MultiFrame.h>

#include <gdcmBoxRegion.h>
#include <gdcmDataSet.h>
#include <gdcmImage.h>
#include <gdcmImageReader.h>
#include <gdcmImageRegionReader.h>
#include <gdcmSequenceOfItems.h>
#include <gdcmTrace.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <new>
#include <sstream>
#include <system_error>

#include <mpr/series/DicomFile.h>
#include <mpr/series/DicomValues.h>
#include <mpr/series/Text.h>

#include "DataSetValues.h"
#include "DicomSource.h"
#include "ElementLengths.h"
#include "StoredValues.h"

namespace mpr::series {
namespace {

using detail::DicomSource;
using detail::FindValue;
using detail::ReadDecimals;
using detail::ReadGeometry;
using detail::ReadText;

// An unsigned long (UL) value; files of this kind postdate big-endian
// encodings, so the bytes are little-endian.
int ReadUnsigned(const gdcm::DataSet& ds, std::uint16_t group, std::uint16_t element) {
  const gdcm::ByteValue* value = FindValue(ds, group, element);
  // An absent value and one of the wrong length both read as 0, so callers cannot tell them from a
  // stored 0.
  if (value == nullptr || value->GetLength() != 4) {
    return 0;
  }
  const auto* b = reinterpret_cast<const unsigned char*>(value->GetPointer());
  // The bytes 02 01 00 00 give 2 + 256 = 258. The top byte is widened before its shift, as 128 or
  // more shifted by 24 would not fit an int.
  const unsigned long number = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<unsigned long>(b[3]) << 24);
  return static_cast<int>(std::min<unsigned long>(number, INT_MAX));
}

// Accepts a text only if strtol consumes it to its end: "12" gives 12, while "12a", "-3", an empty
// text and a number above INT_MAX give 0.
int ReadIntegerText(const gdcm::DataSet& ds, std::uint16_t group, std::uint16_t element) {
  const std::string text = ReadText(ds, group, element);
  char* end = nullptr;
  const long number = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || number < 0 || number > INT_MAX) {
    return 0;
  }
  return static_cast<int>(number);
}

// A count as a person reads it, whatever its size: whole up to 10^15, in
// exponent form beyond, never wrapped into a type too small for it.
std::string FormatCount(double count) {
  return count < 1e15 ? FormatText("%.0f", count) : FormatText("%.1e", count);
}

// A byte count in the units the tool's --max-memory takes.
std::string FormatBytes(double bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  if (bytes < 1024.0) {
    return FormatText("%.0f bytes", bytes);
  }
  int unit = 0;
  double value = bytes / 1024.0;
  while (value >= 1024.0 && unit < 4) {
    value /= 1024.0;
    ++unit;
  }
  return FormatNumber(value) + " " + kUnits[unit];
}

// NumberOfFrames as the file states it (GDCM clamps it to an int), or -1
// when it is absent or not a count.
double StatedFrames(const gdcm::DataSet& ds) {
  const std::string text = ReadText(ds, 0x0028, 0x0008);
  double value = 0;
  if (text.empty() || !ParseDecimals(text.data(), text.size(), &value, 1) || !(value >= 0) ||
      value != std::floor(value)) {
    return -1;
  }
  return value;
}

// What holding one frame's header costs while the frames are sorted into
// volumes: its slice and frame records and their strings.
constexpr double kFrameRecordBytes = sizeof(Slice) + sizeof(FrameContent) + 64.0;

// Whether the pixel data can hold `count` frames of the header's format:
// native data at least count frames long, encapsulated data at least one
// fragment a frame (beside the offset table). Checked before anything is
// sized by the count, which a 17 KB file may state as a billion. Passes
// where the layout is unknown (deflated data).
bool PixelDataHoldFrames(const detail::PixelDataItems& pixels, const gdcm::Image& image, const SliceHeader& h,
                         double count, const std::string& name, std::string* error) {
  if (!pixels.found) {
    return true;
  }
  if (pixels.encapsulated) {
    const auto fragments = static_cast<double>(pixels.fragments.size());
    if (count > fragments) {
      *error = FormatText(
          "%s says it holds %s frames, but its pixel data hold %s fragments (one a frame at least)",
          name.c_str(), FormatCount(count).c_str(), FormatCount(fragments).c_str());
      return false;
    }
    return true;
  }
  // In bits: frames of one-bit samples need not end on a byte.
  const gdcm::PixelFormat& format = image.GetPixelFormat();
  double frameBits = static_cast<double>(std::max(h.columns, 0)) * std::max(h.rows, 0) *
                     format.GetSamplesPerPixel() * format.GetBitsAllocated();
  frameBits = std::max(frameBits, 8.0);
  const double held = std::floor(static_cast<double>(pixels.length) * 8.0 / frameBits);
  if (count > held) {
    *error = FormatText("%s says it holds %s frames, but its pixel data hold %llu bytes, enough for %s",
                        name.c_str(), FormatCount(count).c_str(),
                        static_cast<unsigned long long>(pixels.length), FormatCount(held).c_str());
    return false;
  }
  return true;
}

// The items of a sequence, or none when ds has no such sequence.
gdcm::SmartPointer<gdcm::SequenceOfItems> FindSequence(const gdcm::DataSet& ds, std::uint16_t group,
                                                       std::uint16_t element) {
  const gdcm::Tag tag(group, element);
  if (!ds.FindDataElement(tag)) {
    return nullptr;
  }
  return ds.GetDataElement(tag).GetValueAsSQ();
}

// The data set of the first item of a macro's sequence in a functional
// group, or null.
const gdcm::DataSet* MacroItem(const gdcm::DataSet* group, std::uint16_t sequenceGroup,
                               std::uint16_t sequenceElement,
                               std::vector<gdcm::SmartPointer<gdcm::SequenceOfItems>>* keep) {
  if (group == nullptr) {
    return nullptr;
  }
  gdcm::SmartPointer<gdcm::SequenceOfItems> items = FindSequence(*group, sequenceGroup, sequenceElement);
  if (!items || items->GetNumberOfItems() < 1) {
    return nullptr;
  }
  keep->push_back(items);
  return &items->GetItem(1).GetNestedDataSet();
}

// The macros of one frame: its own functional group first, the shared one
// after, as the frame's item overrides what all frames share.
class FrameGroups {
 public:
  FrameGroups(const gdcm::DataSet* own, const gdcm::DataSet* shared) : own_(own), shared_(shared) {}

  // Falls back per macro, not per value: once the frame's own item has the macro, the shared one
  // is not consulted, even for values the own item lacks. The result is valid only while this
  // object lives.
  const gdcm::DataSet* Macro(std::uint16_t group, std::uint16_t element) {
    if (const gdcm::DataSet* item = MacroItem(own_, group, element, &keep_)) {
      return item;
    }
    return MacroItem(shared_, group, element, &keep_);
  }

 private:
  // Either pointer may be null, when the file has no such sequence; MacroItem then finds nothing.
  const gdcm::DataSet* own_;
  const gdcm::DataSet* shared_;
  std::vector<gdcm::SmartPointer<gdcm::SequenceOfItems>> keep_;
};

void ReadFrameGeometry(FrameGroups* groups, SliceHeader* h) {
  if (const gdcm::DataSet* position = groups->Macro(0x0020, 0x9113)) {
    h->hasPosition = ReadGeometry(*position, 0x0020, 0x0032, h->position, 3);
  }
  if (const gdcm::DataSet* orientation = groups->Macro(0x0020, 0x9116)) {
    h->hasOrientation = ReadGeometry(*orientation, 0x0020, 0x0037, h->orientation, 6);
  }
  if (const gdcm::DataSet* measures = groups->Macro(0x0028, 0x9110)) {
    if (ReadGeometry(*measures, 0x0028, 0x0030, h->pixelSpacing, 2)) {
      h->hasPixelSpacing = true;
    }
  }
  if (const gdcm::DataSet* transform = groups->Macro(0x0028, 0x9145)) {
    h->slope = 1.0;
    h->intercept = 0.0;
    if (FindValue(*transform, 0x0028, 0x1053) != nullptr &&
        !ReadDecimals(*transform, 0x0028, 0x1053, &h->slope, 1)) {
      h->slope = std::nan("");
    }
    if (FindValue(*transform, 0x0028, 0x1052) != nullptr &&
        !ReadDecimals(*transform, 0x0028, 0x1052, &h->intercept, 1)) {
      h->intercept = std::nan("");
    }
  }
  if (const gdcm::DataSet* voi = groups->Macro(0x0028, 0x9132)) {
    h->hasWindow = ReadDecimals(*voi, 0x0028, 0x1050, &h->windowCenter, 1) &&
                   ReadDecimals(*voi, 0x0028, 0x1051, &h->windowWidth, 1);
  }
}

// What every frame shares, from the top level of the file, read as a
// single file's header is: the raw format values over GDCM's corrections,
// and a malformed geometry as NaN (some writers put position and
// orientation at the top level as well; the functional groups override
// them).
SliceHeader ReadCommonHeader(const gdcm::Image& image, const gdcm::DataSet& ds) {
  SliceHeader h;
  h.columns = static_cast<int>(std::min<unsigned int>(image.GetDimension(0), INT_MAX));
  h.rows = static_cast<int>(std::min<unsigned int>(image.GetDimension(1), INT_MAX));
  const gdcm::PixelFormat& format = image.GetPixelFormat();
  h.samplesPerPixel = format.GetSamplesPerPixel();
  h.bitsAllocated = format.GetBitsAllocated();
  h.bitsStored = format.GetBitsStored();
  h.pixelRepresentation = format.GetPixelRepresentation();
  detail::ReadDataSetValues(ds, &h);
  return h;
}

// What derived images carry over that an enhanced file keeps in the
// functional groups rather than at its top level (the top level wins).
void ReadGroupIdentity(FrameGroups* groups, SliceHeader* h) {
  const auto has = [h](std::uint16_t group, std::uint16_t element) {
    return std::any_of(h->identity.begin(), h->identity.end(),
                       [&](const SourceAttribute& a) { return a.group == group && a.element == element; });
  };
  if (const gdcm::DataSet* timing = groups->Macro(0x0018, 0x9112)) {
    if (!has(0x0018, 0x0080)) {
      detail::ReadSourceAttribute(*timing, 0x0018, 0x0080, "DS", &h->identity);  // RepetitionTime
    }
    if (!has(0x0018, 0x0091)) {
      detail::ReadSourceAttribute(*timing, 0x0018, 0x0091, "IS", &h->identity);  // EchoTrainLength
    }
  }
  if (const gdcm::DataSet* xray = groups->Macro(0x0018, 0x9325)) {
    if (!has(0x0018, 0x0060)) {
      detail::ReadSourceAttribute(*xray, 0x0018, 0x0060, "DS", &h->identity);  // KVP
    }
  }
}

bool Decodable(const SliceHeader& h) {
  return h.samplesPerPixel == 1 && (h.bitsAllocated == 8 || h.bitsAllocated == 16) && h.bitsStored >= 1 &&
         h.bitsStored <= h.bitsAllocated && h.pixelRepresentation >= 0 && h.pixelRepresentation <= 1 &&
         h.columns >= 1 && h.rows >= 1;
}

// For each entry of the file's DimensionIndexSequence, whether it steps
// through a stack (in-stack position or image position) rather than from
// one volume to the next.
std::vector<bool> StackDimensions(const gdcm::DataSet& ds) {
  std::vector<bool> stepping;
  gdcm::SmartPointer<gdcm::SequenceOfItems> index = FindSequence(ds, 0x0020, 0x9222);
  if (!index) {
    return stepping;
  }
  for (gdcm::SequenceOfItems::SizeType i = 1; i <= index->GetNumberOfItems(); ++i) {
    const gdcm::ByteValue* pointer = FindValue(index->GetItem(i).GetNestedDataSet(), 0x0020, 0x9165);
    bool steps = false;
    if (pointer != nullptr && pointer->GetLength() == 4) {
      const auto* b = reinterpret_cast<const unsigned char*>(pointer->GetPointer());
      // A tag is stored as two 16-bit numbers, group first: the bytes 20 00 57 90 are (0020,9057),
      // the in-stack position.
      const unsigned group = b[0] | (b[1] << 8);
      const unsigned element = b[2] | (b[3] << 8);
      steps = group == 0x0020 && (element == 0x9057 || element == 0x0032);
    }
    stepping.push_back(steps);
  }
  return stepping;
}

std::vector<long long> VolumeKey(const gdcm::DataSet* frameContent, const std::vector<bool>& stepping,
                                 const FrameContent& content) {
  if (frameContent != nullptr && !stepping.empty()) {
    const gdcm::ByteValue* values = FindValue(*frameContent, 0x0020, 0x9157);
    if (values != nullptr && values->GetLength() == 4 * stepping.size()) {
      const auto* b = reinterpret_cast<const unsigned char*>(values->GetPointer());
      std::vector<long long> key;
      for (std::size_t i = 0; i < stepping.size(); ++i, b += 4) {
        if (!stepping[i]) {
          key.push_back(static_cast<long long>(b[0] | (b[1] << 8) | (b[2] << 16) |
                                               (static_cast<unsigned long>(b[3]) << 24)));
        }
      }
      return key;
    }
  }
  return {content.stackId, content.temporalPosition};
}

// Whether the file holds native (not compressed) pixel data of the given
// size after its header. Reading a frame at a time does not notice
// data that end early, so only files that hold them whole are read so.
bool NativeDataComplete(const gdcm::ImageRegionReader& reader, const DicomSource& source, std::size_t bytes) {
  const gdcm::TransferSyntax& syntax = reader.GetFile().GetHeader().GetDataSetTransferSyntax();
  if (syntax.IsEncapsulated() || syntax == gdcm::TransferSyntax::DeflatedExplicitVRLittleEndian) {
    return false;
  }
  // ReadInformation stops after the Pixel Data element's tag and length,
  // where the values begin.
  std::uint64_t size = 0;
  return source.Size(&size) && size >= reader.GetStreamCurrentPosition() + bytes;
}

// The kept frames' pixels, one frame read and decoded at a time. False when
// GDCM cannot read frames one by one from this file.
bool DecodeByRegion(gdcm::ImageRegionReader* reader, const std::vector<unsigned int>& kept,
                    std::size_t frameBytes, std::vector<Slice>* frames) {
  std::vector<char> buffer(frameBytes);
  for (unsigned int f : kept) {
    Slice& slice = (*frames)[f];
    const SliceHeader& h = slice.header;
    gdcm::BoxRegion box;
    box.SetDomain(0, static_cast<unsigned int>(h.columns - 1), 0, static_cast<unsigned int>(h.rows - 1), f,
                  f);
    reader->SetRegion(box);
    if (reader->ComputeBufferLength() != frameBytes || !reader->ReadIntoBuffer(buffer.data(), frameBytes)) {
      return false;
    }
    slice.pixels.resize(static_cast<std::size_t>(h.columns) * static_cast<std::size_t>(h.rows));
    detail::DecodeSamples(buffer.data(), slice.pixels.size(), h.bitsAllocated, h.bitsStored,
                          h.pixelRepresentation != 0, slice.pixels.data());
  }
  return true;
}

// The kept frames' pixels from the whole pixel data decoded at once: for
// encodings GDCM does not read a frame at a time. Fails for data that end
// early, decode to the wrong size or cannot be decoded.
bool DecodeWhole(const DicomSource& source, const std::vector<unsigned int>& kept, std::size_t expected,
                 std::vector<Slice>* frames, std::string* error) {
  // As for single frames: the warning is the one sign of pixel data that
  // end early.
  static std::ostringstream warnings;
  warnings.str(std::string());
  gdcm::Trace::SetWarningStream(warnings);
  gdcm::Trace::SetWarning(true);
  const std::string& name = source.name;
  gdcm::ImageReader reader;
  std::unique_ptr<std::istream> stream;
  source.Attach(&reader, &stream);
  const bool read = reader.Read();
  gdcm::Trace::SetWarning(false);
  if (!read) {
    *error = FormatText("%s cannot be read as a DICOM image", name.c_str());
    return false;
  }
  if (warnings.str().find("Incomplete Pixel Data") != std::string::npos) {
    *error = FormatText("%s is cut short: its pixel data end before the image does", name.c_str());
    return false;
  }
  const gdcm::Image& image = reader.GetImage();
  if (image.GetBufferLength() != expected) {
    *error = FormatText("%s: its pixel data decode to %lu bytes, not the %zu its frames need", name.c_str(),
                        image.GetBufferLength(), expected);
    return false;
  }
  std::vector<char> buffer(expected);
  if (!image.GetBuffer(buffer.data())) {
    *error = FormatText("%s: its pixel data cannot be decoded (damaged, or an encoding GDCM does not read)",
                        name.c_str());
    return false;
  }
  const std::size_t frameBytes = expected / frames->size();
  for (unsigned int f : kept) {
    Slice& slice = (*frames)[f];
    const SliceHeader& h = slice.header;
    slice.pixels.resize(static_cast<std::size_t>(h.columns) * static_cast<std::size_t>(h.rows));
    detail::DecodeSamples(buffer.data() + f * frameBytes, slice.pixels.size(), h.bitsAllocated, h.bitsStored,
                          h.pixelRepresentation != 0, slice.pixels.data());
  }
  return true;
}

bool ReadUnguarded(const DicomSource& source, long long volume, bool decode, double maxBytes,
                   MultiFrameVolume* out, std::string* error) {
  const std::string& name = source.name;
  // Every stated length against the file's size first: GDCM takes what a
  // length says before it reads the value.
  detail::PixelDataItems pixels;
  {
    std::unique_ptr<std::istream> in = source.Open();
    std::uint64_t size = 0;
    if (!in) {
      *error = FormatText("%s cannot be read as a DICOM image", name.c_str());
      return false;
    }
    if (source.Size(&size) && !detail::CheckElementLengths(*in, size, name, &pixels, error)) {
      return false;
    }
    // As for single files: some of GDCM's readings take a stated length
    // whole even when the value is skipped.
    if (pixels.cutShort) {
      *error = FormatText("%s is cut short: its pixel data end before the image does", name.c_str());
      return false;
    }
    // Before GDCM reads the header: reading it already tries the decoder.
    if (!detail::CheckRleFragments(*in, pixels, name, error)) {
      return false;
    }
  }
  gdcm::Trace::SetDebug(false);
  gdcm::Trace::SetError(false);
  gdcm::Trace::SetWarning(false);
  // The header first; the pixel data are decoded frame by frame below, so
  // that a large file never sits in memory twice.
  gdcm::ImageRegionReader reader;
  std::unique_ptr<std::istream> stream;
  source.Attach(&reader, &stream);
  if (!reader.ReadInformation()) {
    *error = FormatText("%s cannot be read as a DICOM image", name.c_str());
    return false;
  }
  const gdcm::Image& image = reader.GetImage();
  const gdcm::DataSet& ds = reader.GetFile().GetDataSet();
  const double stated = StatedFrames(ds);
  if (stated > INT_MAX) {
    *error = FormatText("%s says it holds %s frames, more than are read", name.c_str(),
                        FormatCount(stated).c_str());
    return false;
  }
  const unsigned int count = image.GetNumberOfDimensions() >= 3 ? image.GetDimension(2) : 1;
  if (count < 2) {
    *error = FormatText("%s holds one frame, not a multi-frame image", name.c_str());
    return false;
  }
  if (count > INT_MAX) {
    *error = FormatText("%s says it holds %s frames, more than are read", name.c_str(),
                        FormatCount(count).c_str());
    return false;
  }
  SliceHeader common = ReadCommonHeader(image, ds);
  const long long framePixels = static_cast<long long>(common.columns) * common.rows;
  if (framePixels > kMaxSlicePixels) {
    *error = FormatText("%s has frames of %d x %d pixels, more than is read", name.c_str(), common.columns,
                        common.rows);
    return false;
  }
  if (!PixelDataHoldFrames(pixels, image, common, count, name, error)) {
    return false;
  }
  if (count * kFrameRecordBytes > maxBytes) {
    *error =
        FormatText("%s: the headers of its %s frames would take %s, more than the %s allowed (--max-memory)",
                   name.c_str(), FormatCount(count).c_str(), FormatBytes(count * kFrameRecordBytes).c_str(),
                   FormatBytes(maxBytes).c_str());
    return false;
  }

  gdcm::SmartPointer<gdcm::SequenceOfItems> perFrame = FindSequence(ds, 0x5200, 0x9230);
  gdcm::SmartPointer<gdcm::SequenceOfItems> sharedItems = FindSequence(ds, 0x5200, 0x9229);
  if (perFrame && perFrame->GetNumberOfItems() != count) {
    *error = FormatText("%s holds %u frames but describes %zu in its PerFrameFunctionalGroupsSequence",
                        name.c_str(), count, static_cast<std::size_t>(perFrame->GetNumberOfItems()));
    return false;
  }
  const gdcm::DataSet* shared = sharedItems && sharedItems->GetNumberOfItems() >= 1
                                    ? &sharedItems->GetItem(1).GetNestedDataSet()
                                    : nullptr;

  {
    FrameGroups first(perFrame ? &perFrame->GetItem(1).GetNestedDataSet() : nullptr, shared);
    ReadGroupIdentity(&first, &common);
  }

  const std::vector<bool> stepping = StackDimensions(ds);
  std::vector<Slice> read(count);
  std::vector<FrameContent> contents(count);
  for (unsigned int f = 0; f < count; ++f) {
    SliceHeader& h = read[f].header;
    h = common;
    h.source = FormatText("%s frame %u", name.c_str(), f + 1);
    h.frame = static_cast<int>(f + 1);
    const gdcm::DataSet* own = perFrame ? &perFrame->GetItem(f + 1).GetNestedDataSet() : nullptr;
    FrameGroups groups(own, shared);
    ReadFrameGeometry(&groups, &h);
    const gdcm::DataSet* frameContent = groups.Macro(0x0020, 0x9111);
    if (frameContent != nullptr) {
      contents[f].stackId = ReadIntegerText(*frameContent, 0x0020, 0x9056);
      contents[f].inStackPosition = ReadUnsigned(*frameContent, 0x0020, 0x9057);
      contents[f].temporalPosition = ReadUnsigned(*frameContent, 0x0020, 0x9128);
    }
    contents[f].volumeKey = VolumeKey(frameContent, stepping, contents[f]);
  }
  std::map<std::vector<long long>, std::vector<unsigned int>> volumes;
  for (unsigned int f = 0; f < count; ++f) {
    volumes[contents[f].volumeKey].push_back(f);
  }
  const long long volumeCount = static_cast<long long>(volumes.size());
  if (volume < 0 || volume >= volumeCount) {
    *error = volumeCount == 1
                 ? FormatText("%s holds one volume; there is no volume %lld", name.c_str(), volume)
                 : FormatText("%s holds %lld volumes (0 to %lld); there is no volume %lld", name.c_str(),
                              volumeCount, volumeCount - 1, volume);
    return false;
  }
  const std::vector<unsigned int>& kept = std::next(volumes.begin(), static_cast<long>(volume))->second;
  for (Slice& slice : read) {
    slice.header.volumes = static_cast<int>(std::min<long long>(volumeCount, INT_MAX));
  }

  if (decode && Decodable(common)) {
    const double decoded = static_cast<double>(kept.size()) * static_cast<double>(framePixels) * 2.0;
    if (decoded > maxBytes) {
      *error = FormatText("the series would take %s decoded, more than the %s allowed (--max-memory)",
                          FormatBytes(decoded).c_str(), FormatBytes(maxBytes).c_str());
      return false;
    }
    const std::size_t bytesPerPixel = static_cast<std::size_t>(common.bitsAllocated / 8);
    const std::size_t frameBytes = static_cast<std::size_t>(framePixels) * bytesPerPixel;
    if (frameBytes > SIZE_MAX / count) {
      *error = FormatText("%s holds more pixel data than can be held", name.c_str());
      return false;
    }
    if (!(NativeDataComplete(reader, source, frameBytes * count) &&
          DecodeByRegion(&reader, kept, frameBytes, &read)) &&
        !DecodeWhole(source, kept, frameBytes * count, &read, error)) {
      return false;
    }
  }
  MultiFrameVolume result;
  result.volumes = volumeCount;
  for (unsigned int f : kept) {
    result.slices.push_back(std::move(read[f]));
    result.content.push_back(std::move(contents[f]));
  }
  *out = std::move(result);
  return true;
}

bool ReadGuarded(const DicomSource& source, long long volume, bool decode, double maxBytes,
                 MultiFrameVolume* out, std::string* error) {
  try {
    return ReadUnguarded(source, volume, decode, maxBytes, out, error);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    *error = FormatText("%s cannot be read: %s", source.name.c_str(), e.what());
  } catch (...) {
    *error = FormatText("%s cannot be read", source.name.c_str());
  }
  return false;
}

}  // namespace

bool ReadMultiFrameFile(const std::string& path, long long volume, MultiFrameVolume* out, std::string* error,
                        double maxBytes) {
  return ReadGuarded(DicomSource::File(path), volume, true, maxBytes, out, error);
}

bool ReadMultiFrameHeaders(const std::string& path, long long volume, MultiFrameVolume* out,
                           std::string* error, double maxBytes) {
  return ReadGuarded(DicomSource::File(path), volume, false, maxBytes, out, error);
}

bool ReadMultiFrameBytes(const std::string& bytes, const std::string& name, long long volume,
                         MultiFrameVolume* out, std::string* error, double maxBytes) {
  return ReadGuarded(DicomSource::Memory(bytes, name), volume, true, maxBytes, out, error);
}

}  // namespace mpr::series
