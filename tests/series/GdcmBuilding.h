// Building DICOM data sets in tests, element by element, so that a test file
// holds exactly what the test names.
#pragma once

#include <gdcmDataSet.h>
#include <gdcmSequenceOfItems.h>

#include <string>
#include <vector>

namespace mpr::series::testing {

// A text element; odd lengths are padded with a space (a NUL for UIDs).
void PutText(gdcm::DataSet* ds, std::uint16_t group, std::uint16_t element, const gdcm::VR& vr,
             const std::string& text);

// Binary elements of one value, little-endian.
void PutUnsignedShort(gdcm::DataSet* ds, std::uint16_t group, std::uint16_t element, std::uint16_t value);
void PutUnsignedLong(gdcm::DataSet* ds, std::uint16_t group, std::uint16_t element, std::uint32_t value);

// A sequence of the given items.
void PutSequence(gdcm::DataSet* ds, std::uint16_t group, std::uint16_t element,
                 const std::vector<gdcm::DataSet>& items);

// A sequence of one item.
void PutMacro(gdcm::DataSet* ds, std::uint16_t group, std::uint16_t element, const gdcm::DataSet& item);

// The text of an element, trimmed, or "" when absent.
std::string GetText(const gdcm::DataSet& ds, std::uint16_t group, std::uint16_t element);

// Writes ds as a Part 10 file (explicit little endian), with the meta
// header built from its SOP class and instance UIDs. False when GDCM fails.
bool WriteDataSet(const gdcm::DataSet& ds, const std::string& path);

}  // namespace mpr::series::testing
