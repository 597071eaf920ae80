/*
 * Turns a slice into one flat run of bytes and rebuilds it, field by field in a fixed order.
 * EncodeSlice appends through Put and PutText; DecodeSlice walks the same order with a CReader and
 * gives up at the first value that does not fit or is not allowed. The bytes carry no field tags,
 * so a field added, moved or resized in one function needs the same change in the other, or
 * everything after it is misread. Numbers keep the machine's own byte order.
 */
#include "SliceWire.h"

#include <cstdint>
#include <cstring>

namespace mprtool {
namespace {

// Copies the object's memory as it stands, so T must be plain data without pointers. For an array
// such as h.orientation, T is the whole array and all its elements go out.
template <class T>
void Put(std::string* pBytes, const T& value) {
  pBytes->append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// The length goes first and no terminator follows: "CT" takes 4 + 2 = 6 bytes.
void PutText(std::string* pBytes, const std::string& strText) {
  Put(pBytes, static_cast<std::uint32_t>(strText.size()));
  pBytes->append(strText);
}

// A cursor over bytes it does not own; they must outlive it. Each successful read moves m_p
// forward and lowers m_nLeft by the same amount.
class CReader {
 public:
  CReader(const char* pBytes, std::size_t nLength) : m_p(pBytes), m_nLeft(nLength) {}

  template <class T>
  bool Get(T* pValue) {
    if (m_nLeft < sizeof(T)) {
      return false;
    }
    // Texts of any length come before the numbers, so m_p may be misaligned for T; memcpy copes
    // with that where a cast pointer would not.
    std::memcpy(pValue, m_p, sizeof(T));
    m_p += sizeof(T);
    m_nLeft -= sizeof(T);
    return true;
  }
  bool GetBool(bool* pValue) {
    std::uint8_t nValue = 0;
    if (!Get(&nValue) || nValue > 1) {
      return false;
    }
    *pValue = nValue != 0;
    return true;
  }
  bool GetText(std::string* pText) {
    std::uint32_t nLength = 0;
    if (!Get(&nLength) || nLength > m_nLeft) {
      return false;
    }
    pText->assign(m_p, nLength);
    m_p += nLength;
    m_nLeft -= nLength;
    return true;
  }
  bool GetPixels(std::vector<std::uint16_t>* pPixels) {
    std::uint64_t nCount = 0;
    // Dividing what is left avoids multiplying nCount, which could wrap: 2^63 pixels times 2 bytes
    // gives 0 in 64 bits. With 10 bytes left, at most 5 pixels pass, which also bounds the resize.
    if (!Get(&nCount) || nCount > m_nLeft / sizeof(std::uint16_t)) {
      return false;
    }
    pPixels->resize(static_cast<std::size_t>(nCount));
    // An empty vector may have no storage, and memcpy takes no null pointer
    // even for no bytes.
    if (!pPixels->empty()) {
      std::memcpy(pPixels->data(), m_p, pPixels->size() * sizeof(std::uint16_t));
    }
    m_p += pPixels->size() * sizeof(std::uint16_t);
    m_nLeft -= pPixels->size() * sizeof(std::uint16_t);
    return true;
  }
  bool AtEnd() const { return m_nLeft == 0; }

 private:
  const char* m_p;
  std::size_t m_nLeft;
};

// The names after the pixels: none at all, or both with one of them not
// empty (the one form EncodeSlice writes).
bool GetNames(CReader* pReader, SliceHeader* pHeader) {
  pHeader->modality.clear();
  pHeader->series_description.clear();
  if (pReader->AtEnd()) {
    return true;
  }
  return pReader->GetText(&pHeader->modality) && pReader->GetText(&pHeader->series_description) &&
         (!pHeader->modality.empty() || !pHeader->series_description.empty()) && pReader->AtEnd();
}

}  // namespace

void EncodeSlice(const Slice& slice, std::string* pBytes) {
  const SliceHeader& h = slice.header;
  PutText(pBytes, h.source);
  PutText(pBytes, h.series_uid);
  for (int nValue : {h.columns, h.rows, h.frames, h.frame, h.volumes, h.samples_per_pixel, h.bits_allocated,
                     h.bits_stored, h.pixel_representation}) {
    Put(pBytes, static_cast<std::int32_t>(nValue));
  }
  PutText(pBytes, h.photometric);
  Put(pBytes, static_cast<std::uint8_t>(h.has_position));
  Put(pBytes, h.position);
  Put(pBytes, static_cast<std::uint8_t>(h.has_orientation));
  Put(pBytes, h.orientation);
  Put(pBytes, static_cast<std::uint8_t>(h.has_pixel_spacing));
  Put(pBytes, h.pixel_spacing);
  Put(pBytes, h.slope);
  Put(pBytes, h.intercept);
  Put(pBytes, static_cast<std::uint8_t>(h.has_window));
  Put(pBytes, h.window_center);
  Put(pBytes, h.window_width);
  Put(pBytes, static_cast<std::uint64_t>(slice.pixels.size()));
  pBytes->append(reinterpret_cast<const char*>(slice.pixels.data()),
                 slice.pixels.size() * sizeof(std::uint16_t));
  // The names come last and only when there are any, so that a slice
  // without them has the bytes it had before they were added.
  if (!h.modality.empty() || !h.series_description.empty()) {
    PutText(pBytes, h.modality);
    PutText(pBytes, h.series_description);
  }
}

bool DecodeSlice(const char* pBytes, std::size_t nLength, Slice* pSlice) {
  CReader reader(pBytes, nLength);
  SliceHeader& h = pSlice->header;
  if (!reader.GetText(&h.source) || !reader.GetText(&h.series_uid)) {
    return false;
  }
  for (int* pValue : {&h.columns, &h.rows, &h.frames, &h.frame, &h.volumes, &h.samples_per_pixel,
                      &h.bits_allocated, &h.bits_stored, &h.pixel_representation}) {
    std::int32_t nValue = 0;
    if (!reader.Get(&nValue)) {
      return false;
    }
    *pValue = nValue;
  }
  // The && chain runs left to right, so it is the reading order too. GetNames must stay last,
  // because it takes the end of the bytes to mean no names.
  return reader.GetText(&h.photometric) && reader.GetBool(&h.has_position) && reader.Get(&h.position) &&
         reader.GetBool(&h.has_orientation) && reader.Get(&h.orientation) &&
         reader.GetBool(&h.has_pixel_spacing) && reader.Get(&h.pixel_spacing) && reader.Get(&h.slope) &&
         reader.Get(&h.intercept) && reader.GetBool(&h.has_window) && reader.Get(&h.window_center) &&
         reader.Get(&h.window_width) && reader.GetPixels(&pSlice->pixels) && GetNames(&reader, &h);
}

}  // namespace mprtool
