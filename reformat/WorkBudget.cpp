#include "WorkBudget.h"

#include <cmath>
#include <cstdio>

#include "Refusal.h"

namespace mpr::reformat::detail {

tagCOUNT_TEXT CountText(double dCount) {
  tagCOUNT_TEXT text{};
  if (std::fabs(dCount) < 1e15) {
    std::snprintf(text.szText, sizeof text.szText, "%.0f", dCount);
  } else {
    std::snprintf(text.szText, sizeof text.szText, "%.1e", dCount);
  }
  return text;
}

Status CWorkBudget::Check(double dBytes, const char* pszPrefix, const char* pszName) const {
  const double dTotal = m_dHeld + dBytes;
  // Negated, so that a NaN count, should one arise, is refused as well.
  if (!(dTotal <= m_dAllowed)) {
    return Refuse(StatusCode::WorkTooLarge,
                  "%s%s: needs %s bytes of working memory, more than %s allows (%s)", pszPrefix, pszName,
                  CountText(dTotal).szText, m_pszLimit, CountText(m_dAllowed).szText);
  }
  return Status{};
}

Status CWorkBudget::Take(double dBytes, const char* pszPrefix, const char* pszName) {
  Status status = Check(dBytes, pszPrefix, pszName);
  if (status.ok()) {
    m_dHeld += dBytes;
  }
  return status;
}

}  // namespace mpr::reformat::detail
