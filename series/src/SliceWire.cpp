#include "SliceWire.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace mpr::series {
namespace {

template <class T>
void Put(std::string* bytes, const T& value) {
  bytes->append(reinterpret_cast<const char*>(&value), sizeof(T));
}

void PutText(std::string* bytes, const std::string& text) {
  Put(bytes, static_cast<std::uint32_t>(text.size()));
  bytes->append(text);
}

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
    if (!Get(&number) || number > 1) {
      return false;
    }
    *value = number != 0;
    return true;
  }
  bool GetText(std::string* text) {
    std::uint32_t length = 0;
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

// The header's texts after the pixels, in their order on the wire.
std::vector<std::string*> Names(SliceHeader* h) {
  return {&h->modality,   &h->series_description, &h->series_number, &h->patient_name,
          &h->patient_id, &h->study_uid,          &h->study_date,    &h->study_description};
}

bool AnyName(const SliceHeader& h) {
  std::vector<std::string*> names = Names(const_cast<SliceHeader*>(&h));
  return std::any_of(names.begin(), names.end(), [](const std::string* name) { return !name->empty(); });
}

// The names after the pixels: none at all, or all of them with one not
// empty (the one form EncodeSlice writes).
bool GetNames(WireReader* reader, SliceHeader* header) {
  for (std::string* name : Names(header)) {
    name->clear();
  }
  if (reader->AtEnd()) {
    return true;
  }
  for (std::string* name : Names(header)) {
    if (!reader->GetText(name)) {
      return false;
    }
  }
  return AnyName(*header) && reader->AtEnd();
}

}  // namespace

void EncodeSlice(const Slice& slice, std::string* bytes) {
  const SliceHeader& h = slice.header;
  PutText(bytes, h.source);
  PutText(bytes, h.series_uid);
  for (int number : {h.columns, h.rows, h.frames, h.frame, h.volumes, h.samples_per_pixel, h.bits_allocated,
                     h.bits_stored, h.pixel_representation}) {
    Put(bytes, static_cast<std::int32_t>(number));
  }
  PutText(bytes, h.photometric);
  Put(bytes, static_cast<std::uint8_t>(h.has_position));
  Put(bytes, h.position);
  Put(bytes, static_cast<std::uint8_t>(h.has_orientation));
  Put(bytes, h.orientation);
  Put(bytes, static_cast<std::uint8_t>(h.has_pixel_spacing));
  Put(bytes, h.pixel_spacing);
  Put(bytes, h.slope);
  Put(bytes, h.intercept);
  Put(bytes, static_cast<std::uint8_t>(h.has_window));
  Put(bytes, h.window_center);
  Put(bytes, h.window_width);
  Put(bytes, static_cast<std::uint64_t>(slice.pixels.size()));
  bytes->append(reinterpret_cast<const char*>(slice.pixels.data()),
                slice.pixels.size() * sizeof(std::uint16_t));
  // The names come last and only when there are any, so that a slice
  // without them has the bytes it had before they were added.
  if (AnyName(h)) {
    for (const std::string* name : Names(const_cast<SliceHeader*>(&h))) {
      PutText(bytes, *name);
    }
  }
}

bool DecodeSlice(const char* bytes, std::size_t length, Slice* slice) {
  WireReader reader(bytes, length);
  SliceHeader& h = slice->header;
  if (!reader.GetText(&h.source) || !reader.GetText(&h.series_uid)) {
    return false;
  }
  for (int* value : {&h.columns, &h.rows, &h.frames, &h.frame, &h.volumes, &h.samples_per_pixel,
                     &h.bits_allocated, &h.bits_stored, &h.pixel_representation}) {
    std::int32_t number = 0;
    if (!reader.Get(&number)) {
      return false;
    }
    *value = number;
  }
  return reader.GetText(&h.photometric) && reader.GetBool(&h.has_position) && reader.Get(&h.position) &&
         reader.GetBool(&h.has_orientation) && reader.Get(&h.orientation) &&
         reader.GetBool(&h.has_pixel_spacing) && reader.Get(&h.pixel_spacing) && reader.Get(&h.slope) &&
         reader.Get(&h.intercept) && reader.GetBool(&h.has_window) && reader.Get(&h.window_center) &&
         reader.Get(&h.window_width) && reader.GetPixels(&slice->pixels) && GetNames(&reader, &h);
}

}  // namespace mpr::series
