// The fuzz harnesses. Each decodes any byte string into a bounded sequence of
// calls, checks what the library documents about their results, and returns
// 0; a fault ends the process (sanitizer report or failed check). libFuzzer
// drives them, and the test suite replays the corpora through them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mpr_fuzz {

// MPRRebuild, the list-based LineMPR, BeizierMPR, GetSectionLine and SetWH.
int RebuildHarness(const std::uint8_t* pData, std::size_t nSize);
// LineMPR16, the matrix LineMPR, GetSectionLine and GetSectionLine16.
int MatrixHarness(const std::uint8_t* pData, std::size_t nSize);
// The sample list, the Bezier chain, the quadratic fitting and the clearing
// operations.
int CurveHarness(const std::uint8_t* pData, std::size_t nSize);
// The command-line tool: series assembly over decoded slice headers, the
// section of an assembled series, option parsing, and the decoders of slice
// bytes and DICOM decimal strings.
int SeriesHarness(const std::uint8_t* pData, std::size_t nSize);
// Raw bytes as a DICOM file read from memory: header, slice and multi-frame
// reading.
int DicomBytesHarness(const std::uint8_t* pData, std::size_t nSize);
// Raw bytes as a NIfTI file (through a private temporary file).
int NiftiBytesHarness(const std::uint8_t* pData, std::size_t nSize);
// The multipart reader of DICOMweb answers, fed in reads of any sizes.
int MultipartHarness(const std::uint8_t* pData, std::size_t nSize);
// The reformat library: Section, CrossSections and SamplePath.
int ReformatHarness(const std::uint8_t* pData, std::size_t nSize);
// The reformat library in patient space: Plane, OrthogonalViews,
// SampleCentreline, CurvedReformat and CentrelineSections.
int PlaneHarness(const std::uint8_t* pData, std::size_t nSize);

}  // namespace mpr_fuzz
