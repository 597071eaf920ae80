#include "SliceWire.h"

#include <cstdint>
#include <cstring>

namespace mprtool {
namespace {

template <class T>
void Put(std::string* pBytes, const T& value) {
  pBytes->append(reinterpret_cast<const char*>(&value), sizeof(T));
}

void PutText(std::string* pBytes, const std::string& strText) {
  Put(pBytes, static_cast<std::uint32_t>(strText.size()));
  pBytes->append(strText);
}

class CReader {
 public:
  CReader(const char* pBytes, std::size_t nLength) : m_p(pBytes), m_nLeft(nLength) {}

  template <class T>
  bool Get(T* pValue) {
    if (m_nLeft < sizeof(T)) {
      return false;
    }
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

}  // namespace

void EncodeSlice(const tagSlice& slice, std::string* pBytes) {
  const tagSliceHeader& h = slice.header;
  PutText(pBytes, h.strSource);
  PutText(pBytes, h.strSeriesUid);
  for (int nValue : {h.nColumns, h.nRows, h.nFrames, h.nSamplesPerPixel, h.nBitsAllocated, h.nBitsStored,
                     h.nPixelRepresentation}) {
    Put(pBytes, static_cast<std::int32_t>(nValue));
  }
  PutText(pBytes, h.strPhotometric);
  Put(pBytes, static_cast<std::uint8_t>(h.bHasPosition));
  Put(pBytes, h.adPosition);
  Put(pBytes, static_cast<std::uint8_t>(h.bHasOrientation));
  Put(pBytes, h.adOrientation);
  Put(pBytes, static_cast<std::uint8_t>(h.bHasPixelSpacing));
  Put(pBytes, h.adPixelSpacing);
  Put(pBytes, h.dSlope);
  Put(pBytes, h.dIntercept);
  Put(pBytes, static_cast<std::uint8_t>(h.bHasWindow));
  Put(pBytes, h.dWindowCenter);
  Put(pBytes, h.dWindowWidth);
  Put(pBytes, static_cast<std::uint64_t>(slice.vecPixels.size()));
  pBytes->append(reinterpret_cast<const char*>(slice.vecPixels.data()),
                 slice.vecPixels.size() * sizeof(std::uint16_t));
}

bool DecodeSlice(const char* pBytes, std::size_t nLength, tagSlice* pSlice) {
  CReader reader(pBytes, nLength);
  tagSliceHeader& h = pSlice->header;
  if (!reader.GetText(&h.strSource) || !reader.GetText(&h.strSeriesUid)) {
    return false;
  }
  for (int* pValue : {&h.nColumns, &h.nRows, &h.nFrames, &h.nSamplesPerPixel, &h.nBitsAllocated,
                      &h.nBitsStored, &h.nPixelRepresentation}) {
    std::int32_t nValue = 0;
    if (!reader.Get(&nValue)) {
      return false;
    }
    *pValue = nValue;
  }
  return reader.GetText(&h.strPhotometric) && reader.GetBool(&h.bHasPosition) && reader.Get(&h.adPosition) &&
         reader.GetBool(&h.bHasOrientation) && reader.Get(&h.adOrientation) &&
         reader.GetBool(&h.bHasPixelSpacing) && reader.Get(&h.adPixelSpacing) && reader.Get(&h.dSlope) &&
         reader.Get(&h.dIntercept) && reader.GetBool(&h.bHasWindow) && reader.Get(&h.dWindowCenter) &&
         reader.Get(&h.dWindowWidth) && reader.GetPixels(&pSlice->vecPixels) && reader.AtEnd();
}

}  // namespace mprtool
