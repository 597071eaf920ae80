#include <new>
#include <vector>

#include "MPRAPI.h"

void CMPR::AddSimplePoint(tagPT_COLOR ptColor) {
  // push_back leaves the list as it was when it cannot grow it.
  try {
    m_ColorSampleLst.push_back(ptColor);
  } catch (const std::bad_alloc&) {
  }
}

int CMPR::GetColorSampleCount() { return static_cast<int>(m_ColorSampleLst.size()); }

std::vector<tagPT_COLOR> CMPR::GetColorSampleLst() {
  try {
    return m_ColorSampleLst;
  } catch (const std::bad_alloc&) {
    return std::vector<tagPT_COLOR>();
  }
}

void CMPR::ClearSampleLst() {
  // Swapping with an empty vector releases the storage, which clear() keeps.
  std::vector<tagPT_COLOR>().swap(m_ColorSampleLst);
}
