/*
 * Turns a slice into a flat run of bytes and back. EncodeSlice and DecodeSlice walk the same
 * fields in the same order with no tags between them, so a change to one needs the same change in
 * the other. Texts and pixels carry their length in front, and an optional tail follows the
 * pixels. On the way back WireReader keeps the place and the bytes left, and the first read that
 * does not fit ends the decoding.
 */
#include "SliceWire.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace mpr::series {
namespace {

// Copies the value as it lies in memory, so both ends must agree on byte order and type sizes, and
// T must be trivially copyable. Given an array, it writes all the elements.
template <class T>
void Put(std::string* bytes, const T& value) {
  bytes->append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// The length in front lets a text hold any byte, NUL included; "CT" takes 6 bytes.
void PutText(std::string* bytes, const std::string& text) {
  Put(bytes, static_cast<std::uint32_t>(text.size()));
  bytes->append(text);
}

// Walks over bytes it does not own, which must outlive it. Each read checks left_ before it
// touches the data. After a false the place may already be past a length, so the reader should not
// be used further.
class WireReader {
 public:
  WireReader(const char* bytes, std::size_t length) : at_(bytes), left_(length) {}

  template <class T>
  bool Get(T* value) {
    if (left_ < sizeof(T)) {
      return false;
    }
    std::memcpy(value, at_, sizeof(T));
    at_ += sizeof(T);
    left_ -= sizeof(T);
    return true;
  }
  bool GetBool(bool* value) {
    std::uint8_t number = 0;
    // Only 0 and 1 are taken, so a flag that decodes encodes to the same byte again.
    if (!Get(&number) || number > 1) {
      return false;
    }
    *value = number != 0;
    return true;
  }
  bool GetText(std::string* text) {
    std::uint32_t length = 0;
    // The length is held against the bytes left before anything is allocated for it.
    if (!Get(&length) || length > left_) {
      return false;
    }
    text->assign(at_, length);
    at_ += length;
    left_ -= length;
    return true;
  }
  bool GetPixels(std::vector<std::uint16_t>* pixels) {
    std::uint64_t count = 0;
    // Dividing what is left avoids a product that could wrap: a count of 2^63 times 2 would come
    // out as 0.
    if (!Get(&count) || count > left_ / sizeof(std::uint16_t)) {
      return false;
    }
    pixels->resize(static_cast<std::size_t>(count));
    // An empty vector may have no storage, and memcpy takes no null pointer
    // even for no bytes.
    if (!pixels->empty()) {
      std::memcpy(pixels->data(), at_, pixels->size() * sizeof(std::uint16_t));
    }
    at_ += pixels->size() * sizeof(std::uint16_t);
    left_ -= pixels->size() * sizeof(std::uint16_t);
    return true;
  }
  bool AtEnd() const { return left_ == 0; }

 private:
  const char* at_;
  std::size_t left_;
};

// Asked by the encoder to decide on the tail and by GetTail to confirm it, so both keep one rule
// for when a tail exists.
bool HasTail(const SliceHeader& h) {
  return !h.modality.empty() || !h.seriesDescription.empty() || !h.sopClassUid.empty() ||
         !h.sopInstanceUid.empty() || !h.identity.empty();
}

// What comes after the pixels: nothing at all, or the names, the UIDs and
// the identity with something in them (the one form EncodeSlice writes).
bool GetTail(WireReader* reader, SliceHeader* header) {
  // Cleared first, so a slice used again does not keep names from an earlier decode when the bytes
  // have no tail.
  header->modality.clear();
  header->seriesDescription.clear();
  header->sopClassUid.clear();
  header->sopInstanceUid.clear();
  header->identity.clear();
  if (reader->AtEnd()) {
    return true;
  }
  std::uint32_t count = 0;
  if (!reader->GetText(&header->modality) || !reader->GetText(&header->seriesDescription) ||
      !reader->GetText(&header->sopClassUid) || !reader->GetText(&header->sopInstanceUid) ||
      !reader->Get(&count)) {
    return false;
  }
  // Nothing is reserved for count, so a count too large just fails at the first attribute that
  // runs out of bytes.
  for (std::uint32_t i = 0; i < count; ++i) {
    SourceAttribute attribute;
    if (!reader->Get(&attribute.group) || !reader->Get(&attribute.element) ||
        !reader->GetText(&attribute.vr) || !reader->GetText(&attribute.value)) {
      return false;
    }
    header->identity.push_back(std::move(attribute));
  }
  // A tail of four empty texts and a zero count, 20 bytes, is refused, since the encoder leaves
  // such a tail out. Bytes after the last attribute are refused too.
  return HasTail(*header) && reader->AtEnd();
}

}  // namespace

// Appends to *bytes without clearing it, so anything already there stays in front.
void EncodeSlice(const Slice& slice, std::string* bytes) {
  const SliceHeader& h = slice.header;
  PutText(bytes, h.source);
  PutText(bytes, h.seriesUid);
  // The numbers go out as 32 bits whatever the size of int.
  for (int number : {h.columns, h.rows, h.frames, h.frame, h.volumes, h.samplesPerPixel, h.bitsAllocated,
                     h.bitsStored, h.pixelRepresentation}) {
    Put(bytes, static_cast<std::int32_t>(number));
  }
  PutText(bytes, h.photometric);
  Put(bytes, static_cast<std::uint8_t>(h.hasPosition));
  // Written even when its flag is false, which keeps the layout the same with or without a
  // position; the other flagged fields do likewise.
  Put(bytes, h.position);
  Put(bytes, static_cast<std::uint8_t>(h.hasOrientation));
  Put(bytes, h.orientation);
  Put(bytes, static_cast<std::uint8_t>(h.hasPixelSpacing));
  Put(bytes, h.pixelSpacing);
  Put(bytes, h.slope);
  Put(bytes, h.intercept);
  Put(bytes, static_cast<std::uint8_t>(h.hasWindow));
  Put(bytes, h.windowCenter);
  Put(bytes, h.windowWidth);
  Put(bytes, static_cast<std::uint64_t>(slice.pixels.size()));
  bytes->append(reinterpret_cast<const char*>(slice.pixels.data()),
                slice.pixels.size() * sizeof(std::uint16_t));
  // The names and the identity come last and only when there are any, so
  // that a slice without them has the bytes it had before they were added.
  if (HasTail(h)) {
    PutText(bytes, h.modality);
    PutText(bytes, h.seriesDescription);
    PutText(bytes, h.sopClassUid);
    PutText(bytes, h.sopInstanceUid);
    Put(bytes, static_cast<std::uint32_t>(h.identity.size()));
    for (const SourceAttribute& attribute : h.identity) {
      Put(bytes, attribute.group);
      Put(bytes, attribute.element);
      PutText(bytes, attribute.vr);
      PutText(bytes, attribute.value);
    }
  }
}

// Returns true only when the bytes are used up exactly. Fields are filled as they are read, so
// after a false the slice may hold part of the new data and should be dropped.
bool DecodeSlice(const char* bytes, std::size_t length, Slice* slice) {
  WireReader reader(bytes, length);
  SliceHeader& h = slice->header;
  if (!reader.GetText(&h.source) || !reader.GetText(&h.seriesUid)) {
    return false;
  }
  for (int* value : {&h.columns, &h.rows, &h.frames, &h.frame, &h.volumes, &h.samplesPerPixel,
                     &h.bitsAllocated, &h.bitsStored, &h.pixelRepresentation}) {
    std::int32_t number = 0;
    if (!reader.Get(&number)) {
      return false;
    }
    *value = number;
  }
  // && runs from left to right and stops at the first failure, so this chain is also the order of
  // the fields on the wire.
  return reader.GetText(&h.photometric) && reader.GetBool(&h.hasPosition) && reader.Get(&h.position) &&
         reader.GetBool(&h.hasOrientation) && reader.Get(&h.orientation) &&
         reader.GetBool(&h.hasPixelSpacing) && reader.Get(&h.pixelSpacing) && reader.Get(&h.slope) &&
         reader.Get(&h.intercept) && reader.GetBool(&h.hasWindow) && reader.Get(&h.windowCenter) &&
         reader.Get(&h.windowWidth) && reader.GetPixels(&slice->pixels) && GetTail(&reader, &h);
}

}  // namespace mpr::series
