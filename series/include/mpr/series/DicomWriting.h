// Derived DICOM images of reformatted sections, written with GDCM (a part of
// mpr::series_gdcm): what a viewer or PACS files with the source study and
// places in the patient.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <mpr/series/SectionImage.h>
#include <mpr/series/Series.h>

namespace mpr::series {

// A source image a derived one is made of: one file, and of a multi-frame
// file the frames that went in.
struct SourceInstance {
  std::string sopClassUid;
  std::string sopInstanceUid;
  std::vector<int> frames;  // from 1, in stack order; empty for a single-frame image
};

// What derived images take over from a source series: the patient, the
// study, the frame of reference, the equipment, the character set the
// texts are in, what the source's modality needs in every image, and the
// instances they are made of. Empty for a source that is no DICOM series
// (a NIfTI volume, the phantom): the images then start a study and a frame
// of reference of their own.
struct DicomSource {
  std::vector<SourceAttribute> attributes;
  std::string modality;                   // "CT", "MR", ...; "" when unknown
  int seriesNumber = 0;                   // the source's SeriesNumber; 0 when it has none
  std::vector<SourceInstance> instances;  // in stack order
};

// What images derived from the series take over: the middle slice's
// identity (one series is one study and one frame of reference) and
// modality, and every slice's file as an instance they are made of (a
// section, a slab and each cut run across the whole stack), the frames of
// one file as one instance. Empty (no attributes or instances) for a
// series whose slices carry no SOP instance UID.
DicomSource DicomSourceOfSeries(const Series& series);

// The new series' own values.
struct DerivedSeriesInfo {
  std::string description =
      "Reformat";        // SeriesDescription, in the source's character set (ASCII always fits)
  int seriesNumber = 0;  // SeriesNumber; 0 leaves it empty
  // ImageType's fourth value, the slab's projection ("MIP", "MINIP",
  // "MEAN"); empty for a section without a slab.
  std::string slabMode;
  // SliceThickness in mm: the slab's, or the sampling step of a section
  // without one; 0 leaves it empty.
  double sliceThickness = 0.0;
  std::string derivation;  // how the images were made, for DerivationDescription
  // Images these are cut across (cross-sections: their panoramic), for the
  // Referenced Image Sequence.
  std::vector<SourceInstance> referencedImages;
};

// Writes one section as a derived image of the source (a new series of one
// image): patient, study and equipment of the source, new SOP instance and
// series UIDs, the source's frame of reference, ImageType
// DERIVED\SECONDARY\REFORMATTED (and the slab mode), SliceThickness, the
// source instances in the SourceImageSequence, info's referenced images
// in the ReferencedImageSequence, the rescale and window of scale, 16-bit
// pixels. A flat section is stored in the source's IOD (CT or MR Image,
// the MR sequence names made from an enhanced file's where it has no
// classic ones; else Secondary Capture) with ImagePositionPatient,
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
// With written, the instance the bytes are (to be referenced by others).
bool EncodeDicomSection(const SectionImage& image, const ValueScale& scale, const DicomSource& source,
                        const DerivedSeriesInfo& info, const std::string& shown, std::string* bytes,
                        std::string* error, SourceInstance* written = nullptr);

// The files WriteDicomCrossSections writes into folder (which names them in
// messages), by name.
bool EncodeDicomCrossSections(const std::vector<SectionImage>& cuts, const ValueScale& scale,
                              const DicomSource& source, const DerivedSeriesInfo& info,
                              const std::string& folder,
                              std::vector<std::pair<std::string, std::string>>* files, std::string* error);

}  // namespace mpr::series
