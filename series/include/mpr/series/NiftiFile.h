// NIfTI-1 and NIfTI-2 files (.nii, .nii.gz) read as slices and written from
// sections, through libnifti (the mpr::series_nifti part).
//
// NIfTI places voxels in RAS (+x to the patient's right, +y to the front,
// +z to the head); DICOM and the rest of this library in LPS (+x to the
// left, +y to the back, +z to the head). They differ in the signs of x and
// y only: the NIfTI point (x, y, z) is the patient point (-x, -y, z), and
// the other way round.
#pragma once

#include <string>
#include <vector>

#include <mpr/series/SectionImage.h>
#include <mpr/series/Slice.h>

namespace mpr::series {

// One volume of a NIfTI file as slices.
struct NiftiVolume {
  std::vector<Slice> slices;          // k = 0, 1, ... in file order, named "<file> slice k"
  long long volumes = 1;              // volumes the file holds (dimensions 4 to 7 counted together)
  std::vector<std::string> warnings;  // things a person should know, none of them fatal
};

// Reads volume `volume` (0 for a 3-D file) of a NIfTI-1 or NIfTI-2 file, gzip
// compressed or not, as slices AssembleSlices takes: each slice k is the
// plane of voxels (i, j, k), i along a row and j down a column, placed by
// the sform (when its code is set), else the qform (when its code is set),
// else by the voxel sizes alone (with a warning), converted to LPS. 8- and
// 16-bit integers are kept as they are, with scl_slope and scl_inter as the
// rescale; other numbers (32- and 64-bit integers, floats) are kept exactly
// when they are whole numbers that fit 16 bits, and otherwise quantised to
// 65536 steps from their lowest to their highest value, with a warning
// giving the step (not-a-number voxels become the lowest value). cal_min
// and cal_max, when they make a range, become the window. Fails with a
// one-line reason naming the file for a file libnifti cannot read, a
// volume index out of range, colour or complex voxels, an affine whose i
// and j axes are not perpendicular or have no length, and slices larger than
// kMaxSlicePixels. *volumeOut is left as it was on failure.
bool ReadNiftiFile(const std::string& path, long long volume, NiftiVolume* volumeOut, std::string* error);

// The bytes ReadNiftiFile keeps for one volume of the file (two per
// voxel), judged from its header alone, for refusing a volume too large
// before it is read. False with a one-line reason for a file libnifti
// cannot read.
bool NiftiVolumeBytes(const std::string& path, double* bytes, std::string* error);

// The version of the libnifti NIfTI-2 I/O library in use, as it states it
// ("2.1.0 (18 Jun, 2020)"), or "unknown". libnifti only prints it, so the
// call points the process's standard output and error at a temporary file
// while it asks: not to be called while other threads write to either.
std::string NiftiLibraryVersion();

// How a NIfTI file is stored: by the name's ending (.nii plain, .nii.gz gzip
// compressed; any other name is refused), or as asked whatever the name
// (a device such as /dev/stdout has none).
enum class NiftiEncoding { kByName, kPlain, kGzip };

// Writes images as one NIfTI file: one image as a volume of one slice, several (cross-sections, all of one
// size, depth and sign) as a volume whose k is the image's index. Voxels are 16-bit
// (signed as the images are), or uint8 for 8-bit (windowed) images with no rescale, with scale as scl_slope /
// scl_inter and its window as cal_min / cal_max; NIfTI-2 when a size exceeds what NIfTI-1 holds. The affine
// (sform and, where it has no shear, qform, both "scanner anatomical") is that of the images' planes
// converted to RAS, when one affine places every image: parallel planes of one spacing whose origins step
// evenly. Curved images and stacks that no affine places are written with their voxel sizes and no affine,
// and *warning (when not null) says so. Refuses what CheckSectionImage refuses. The file appears only when
// complete (WriteFileAtomically). False with a one-line reason; nothing is left on failure.
bool WriteNiftiFile(const std::string& path, const std::vector<SectionImage>& images, const ValueScale& scale,
                    std::string* warning, std::string* error,
                    NiftiEncoding encoding = NiftiEncoding::kByName);

// The bytes WriteNiftiFile writes (gzip compressed or not), for a caller
// that writes them with other outputs; shown names the file in messages.
bool EncodeNiftiFile(const std::vector<SectionImage>& images, const ValueScale& scale, bool compressed,
                     const std::string& shown, std::string* bytes, std::string* warning, std::string* error);

}  // namespace mpr::series
