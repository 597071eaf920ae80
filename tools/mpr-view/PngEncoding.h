// 8-bit grey pictures to PNG bytes in memory, for the viewer's answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mprview {

// Encodes nWidth x nHeight grey bytes (row-major, no padding) as a PNG into
// *pPng. Compression is zlib's fastest level, runs only, with no row filter: the answer
// goes over loopback, where bytes are cheap and the user is waiting. The
// output depends on the pixels only (no time stamp), so the same picture
// always gives the same bytes. Returns false with the reason in *pError for
// an empty picture or a libpng failure, and leaves *pPng empty then.
bool EncodeGreyPng(const std::uint8_t* pGrey, int nWidth, int nHeight, std::vector<std::uint8_t>* pPng,
                   std::string* pError);

}  // namespace mprview
