#include <vector>

#include "MPRAPI.h"

void CMPR::AddSimplePoint(tagPT_COLOR ptColor) { m_ColorSampleLst.push_back(ptColor); }

int CMPR::GetColorSampleCount() { return static_cast<int>(m_ColorSampleLst.size()); }

std::vector<tagPT_COLOR> CMPR::GetColorSampleLst() { return m_ColorSampleLst; }

void CMPR::ClearSampleLst() {
  // Swapping with an empty vector releases the storage, which clear() keeps.
  std::vector<tagPT_COLOR>().swap(m_ColorSampleLst);
}
