// Derived DICOM images of reformatted sections, written with GDCM (a part of
// mpr::series_gdcm): what a viewer or PACS files with the source study and
// places in the patient.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <mpr/series/SectionImage.h>
#include <mpr/series/Slice.h>

namespace mpr::series {

// What derived images take over from a source series: the patient, the
// study, the frame of reference, the character set the texts are in, and
// what the source's modality needs in every image. Empty for a source that
// is no DICOM file (a NIfTI volume): the images then start a study and a
// frame of reference of their own.
struct DicomSource {
  std::vector<SourceAttribute> attributes;
  std::string modality;  // "CT", "MR", ...; "" when unknown
};

// Reads what derived images take over from one file of the source series.
// False with a one-line reason naming the file when GDCM cannot read it.
bool ReadDicomSource(const std::string& path, DicomSource* source, std::string* error);

// The new series' own values.
struct DerivedSeriesInfo {
  std::string description =
      "Reformat";         // SeriesDescription, in the source's character set (ASCII always fits)
  int series_number = 0;  // SeriesNumber; 0 leaves it empty
};

// Writes one section as a derived image of the source (a new series of one
// image): patient and study of the source, new SOP instance and series
// UIDs, the source's frame of reference, ImageType
// DERIVED\SECONDARY\REFORMATTED, the rescale and window of scale, 16-bit
// pixels. A flat section is stored in the source's IOD (CT or MR Image,
// else Secondary Capture) with ImagePositionPatient,
// ImageOrientationPatient and PixelSpacing of its plane. A panoramic
// (image.curved) is a Secondary Capture with no position or orientation:
// its PixelSpacing holds the row step and the column step, the latter
// measured along the curve, as its DerivationDescription and ImageComments
// say. An 8-bit image (windowed grey) is always a Secondary Capture, its
// pixels 8 bits with no rescale or window of their own, placed as above.
// Refuses what CheckSectionImage refuses, and images of more than 65535
// columns or rows. The file appears only when complete
// (WriteFileAtomically). False with a one-line reason; nothing is left on
// failure.
bool WriteDicomSection(const std::string& path, const SectionImage& image, const ValueScale& scale,
                       const DicomSource& source, const DerivedSeriesInfo& info, std::string* error);

// Writes cross-sections as one derived series in a folder, one file per cut
// ("cut0001.dcm", ...), sharing one series UID, with InstanceNumber 1, 2,
// ... in the order given; otherwise as WriteDicomSection. The folder must
// not exist or be empty, and appears only with every file
// (WriteFolderAtomically).
bool WriteDicomCrossSections(const std::string& folder, const std::vector<SectionImage>& cuts,
                             const ValueScale& scale, const DicomSource& source,
                             const DerivedSeriesInfo& info, std::string* error);

// The bytes WriteDicomSection writes, for a caller that writes them with
// other outputs (an OutputBatch); shown names the file in messages.
bool EncodeDicomSection(const SectionImage& image, const ValueScale& scale, const DicomSource& source,
                        const DerivedSeriesInfo& info, const std::string& shown, std::string* bytes,
                        std::string* error);

// The files WriteDicomCrossSections writes into folder (which names them in
// messages), by name.
bool EncodeDicomCrossSections(const std::vector<SectionImage>& cuts, const ValueScale& scale,
                              const DicomSource& source, const DerivedSeriesInfo& info,
                              const std::string& folder,
                              std::vector<std::pair<std::string, std::string>>* files, std::string* error);

}  // namespace mpr::series
