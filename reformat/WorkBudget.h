// The bytes a reformat call may hold while it works: its tables, the path's
// copies, the slab's samples, the per-slice arrays and the result. Every
// stage counts what it is about to allocate before it allocates it, so that
// a request beyond the limit is refused while it has cost nothing.
#pragma once

#include "mpr/reformat/Status.h"

namespace mpr::reformat::detail {

class CWorkBudget {
 public:
  // nAllowed bytes in all; pszLimit names the option that set it in
  // messages (e.g. "options.maxWorkBytes").
  CWorkBudget(long long nAllowed, const char* pszLimit)
      : m_dAllowed(static_cast<double>(nAllowed)), m_pszLimit(pszLimit) {}

  // Refuses (WorkTooLarge, naming the argument pszPrefix + pszName) when
  // what is counted so far and dBytes more would pass the limit; counts
  // nothing either way.
  Status Check(double dBytes, const char* pszPrefix, const char* pszName) const;
  // Check, and on success counts dBytes as held.
  Status Take(double dBytes, const char* pszPrefix, const char* pszName);

  double Held() const { return m_dHeld; }

 private:
  // In double: a request's bytes are products of caller-given counts, which
  // may pass any integer type; a double keeps their size, and compares
  // exactly with the limit to 2^53 bytes.
  double m_dAllowed;
  double m_dHeld = 0.0;
  const char* m_pszLimit;
};

// A count or a number of bytes for a message: whole below 10^15, otherwise
// as 1.0e+300, so that an absurd request reads as one. Fits 32 characters.
struct tagCOUNT_TEXT {
  char szText[32];
};
tagCOUNT_TEXT CountText(double dCount);

}  // namespace mpr::reformat::detail
