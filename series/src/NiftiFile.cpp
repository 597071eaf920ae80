/*
 * Turns one volume of a NIfTI file into 16-bit slices placed in LPS, and a stack of images into
 * the bytes of a NIfTI file. Reading goes over the file in steps: the header is checked, a first
 * pass over the voxels picks one Conversion for the whole volume where the type calls for it, and
 * a second pass applies it slice by slice. Writing builds a libnifti image in memory, lets the
 * library write it to a scratch folder, compares what comes back and only then hands out the
 * bytes. ReadNiftiFile and EncodeNiftiFile wrap the workers that do this and turn exceptions into
 * error texts, except for running out of memory.
 */
#include <mpr/series/NiftiFile.h>

#include <nifti2_io.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <sstream>
#include <system_error>
#include <vector>

#include <mpr/series/DicomFile.h>
#include <mpr/series/OutputFile.h>
#include <mpr/series/Text.h>

namespace mpr::series {
namespace {

namespace fs = std::filesystem;

// libnifti allocates the image together with its names and voxels, so its own function has to free
// them.
struct ImageDeleter {
  void operator()(nifti_image* image) const { nifti_image_free(image); }
};
using ImagePtr = std::unique_ptr<nifti_image, ImageDeleter>;

// LPS from RAS and back: the signs of x and y turn.
constexpr double kRasToLps[3] = {-1.0, -1.0, 1.0};

double Length(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// A voxel's value as a double, whatever its type.
double VoxelValue(const void* data, int datatype, std::size_t i) {
  switch (datatype) {
    case DT_UINT8:
      return static_cast<const std::uint8_t*>(data)[i];
    case DT_INT8:
      return static_cast<const std::int8_t*>(data)[i];
    case DT_INT16:
      return static_cast<const std::int16_t*>(data)[i];
    case DT_UINT16:
      return static_cast<const std::uint16_t*>(data)[i];
    case DT_INT32:
      return static_cast<const std::int32_t*>(data)[i];
    case DT_UINT32:
      return static_cast<const std::uint32_t*>(data)[i];
    // A double holds whole numbers exactly only up to 2^53; larger 64-bit values come out rounded.
    case DT_INT64:
      return static_cast<double>(static_cast<const std::int64_t*>(data)[i]);
    case DT_UINT64:
      return static_cast<double>(static_cast<const std::uint64_t*>(data)[i]);
    case DT_FLOAT32:
      return static_cast<const float*>(data)[i];
    case DT_FLOAT64:
      return static_cast<const double*>(data)[i];
    default:
      return 0.0;
  }
}

// Every value of these types fits 16 bits, so ChooseConversion can settle them from the header
// without reading a voxel.
bool IsSmallInteger(int datatype) {
  return datatype == DT_UINT8 || datatype == DT_INT8 || datatype == DT_INT16 || datatype == DT_UINT16;
}

// This list has to match the cases of VoxelValue: a type accepted here but missing there would
// read as 0.0 throughout.
bool IsReadable(int datatype) {
  switch (datatype) {
    case DT_UINT8:
    case DT_INT8:
    case DT_INT16:
    case DT_UINT16:
    case DT_INT32:
    case DT_UINT32:
    case DT_INT64:
    case DT_UINT64:
    case DT_FLOAT32:
    case DT_FLOAT64:
      return true;
    default:
      return false;
  }
}

// How the voxels of a volume become 16-bit stored values.
struct Conversion {
  // Says how the 16 bits of a stored value are to be read; quantised values are always unsigned.
  bool isSigned = false;
  double slope = 1.0;  // rescaled = stored * slope + intercept
  double intercept = 0.0;
  bool quantised = false;  // stored = round((value - intercept) / slope)
  long long notNumbers = 0;
};

// scl_slope of 0 (or not a number) means "no scaling" in NIfTI.
void FileScaling(const nifti_image& image, double* slope, double* intercept) {
  *slope = 1.0;
  *intercept = 0.0;
  // Slope and intercept are taken together or not at all: a good slope beside an intercept that is
  // not finite also falls back to 1 and 0.
  if (image.scl_slope != 0.0 && std::isfinite(image.scl_slope) && std::isfinite(image.scl_inter)) {
    *slope = image.scl_slope;
    *intercept = image.scl_inter;
  }
}

// The voxels of one volume, read a slice at a time so that the whole block
// is never held beside the converted slices.
class SliceReader {
 public:
  // Every early return leaves ok_ false, so Next then gives nullptr. image() is null only if the
  // header could not be opened, and callers test it before using it.
  SliceReader(const std::string& path, long long volume, std::size_t sliceVoxels) {
    nifti_image* opened = nullptr;
    // libnifti takes the mode as a plain char*, which a string literal does not convert to.
    char mode[] = "rb";
    file_ = nifti_image_open(path.c_str(), mode, &opened);
    // Owned before any check, so the header is freed even when the voxel file did not open.
    image_.reset(opened);
    if (!image_ || znz_isnull(file_)) {
      return;
    }
    slice_bytes_ = sliceVoxels * static_cast<std::size_t>(image_->nbyper);
    buffer_.resize(slice_bytes_);
    // Sizes a header states may be anything up to 2^63 each: a volume that
    // would end beyond any file is no volume to seek to.
    const long long slices = std::max<long long>(image_->nz, 1);
    // Reckoned in double because the integer product could itself overflow. The + 1 counts up to
    // the end of the wanted volume, not its start.
    if (static_cast<double>(slice_bytes_) * static_cast<double>(slices) *
            (static_cast<double>(volume) + 1.0) >
        0x1p61) {
      return;
    }
    const long long volumeBytes = static_cast<long long>(slice_bytes_) * slices;
    // As libnifti's own loading does: a negative offset puts the voxels at
    // the end of an uncompressed file. Volumes follow one another.
    long long start = image_->iname_offset;
    if (start < 0) {
      // The size on disk of a compressed file does not tell where its unpacked voxels end, so no
      // start can be worked out.
      if (nifti_is_gzfile(image_->iname)) {
        return;
      }
      start = nifti_get_filesize(image_->iname) - nifti_get_volsize(image_.get());
    }
    // With start held to 2^61, and the volumes before the wanted one to less than 2^61 by the test
    // above, the sum below stays within long long.
    if (start > (1LL << 61)) {
      return;
    }
    // With 100 slices of 512 x 512 voxels of 2 bytes, a volume takes 52428800 bytes, and volume 2
    // starts 104857600 bytes after volume 0.
    start += volume * volumeBytes;
    // znzseek answers as fseek does for plain files (0) and as gzseek for
    // compressed ones (the new offset); both give -1 on failure.
    ok_ = start >= 0 && znzseek(file_, static_cast<znz_off_t>(start), SEEK_SET) >= 0;
  }
  ~SliceReader() {
    if (!znz_isnull(file_)) {
      znzclose(file_);
    }
  }
  // A copy would close the same file_ a second time.
  SliceReader(const SliceReader&) = delete;
  SliceReader& operator=(const SliceReader&) = delete;

  const nifti_image* image() const { return image_.get(); }
  // The next slice's voxels (byte-swapped to this machine), or nullptr when
  // the file ends early or cannot be read.
  const void* Next() {
    // A failure lasts: after one short read every later call gives nullptr too, as the file
    // position no longer matches a slice.
    if (!ok_) {
      return nullptr;
    }
    const int64_t got =
        nifti_read_buffer(file_, buffer_.data(), static_cast<int64_t>(slice_bytes_), image_.get());
    ok_ = got == static_cast<int64_t>(slice_bytes_);
    // The pointer is to the one buffer_, so the next call overwrites what it shows.
    return ok_ ? buffer_.data() : nullptr;
  }

 private:
  ImagePtr image_;
  znzFile file_ = nullptr;
  std::size_t slice_bytes_ = 0;
  std::vector<unsigned char> buffer_;
  bool ok_ = false;
};

// False when the file's voxels cannot all be read.
bool ChooseConversion(const std::string& path, long long volume, std::size_t sliceVoxels, long long slices,
                      Conversion* out) {
  // *out has to come in freshly made: several paths set only what differs from the defaults, and
  // notNumbers is counted up from what it holds.
  Conversion& c = *out;
  SliceReader reader(path, volume, sliceVoxels);
  if (reader.image() == nullptr) {
    return false;
  }
  const nifti_image& image = *reader.image();
  double fileSlope, fileIntercept;
  FileScaling(image, &fileSlope, &fileIntercept);
  // No voxel is read on this path, so a file cut short shows only in the second pass, in
  // ReadUnguarded.
  if (IsSmallInteger(image.datatype)) {
    c.isSigned = image.datatype == DT_INT8 || image.datatype == DT_INT16;
    c.slope = fileSlope;
    c.intercept = fileIntercept;
    return true;
  }
  // Other types: their raw values, if they are whole numbers of 16 bits,
  // keep the file's scaling; else the scaled values are quantised.
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  bool whole = true;
  for (long long k = 0; k < slices; ++k) {
    const void* data = reader.Next();
    if (data == nullptr) {
      return false;
    }
    for (std::size_t i = 0; i < sliceVoxels; ++i) {
      const double v = VoxelValue(data, image.datatype, i);
      // Kept out of low, high and whole; any such voxel rules out the unquantised paths below,
      // which have no place for it.
      if (std::isnan(v)) {
        ++c.notNumbers;
        continue;
      }
      low = std::min(low, v);
      high = std::max(high, v);
      whole = whole && std::floor(v) == v;
    }
  }
  const std::size_t count = sliceVoxels * static_cast<std::size_t>(slices);
  // With no number at all the ends are still infinite; 0 for both gives a flat volume.
  if (c.notNumbers == static_cast<long long>(count)) {
    low = high = 0.0;
  }
  // floor leaves an infinity as it is, so an infinite voxel passes for whole and has to be caught
  // by the finite tests.
  if (whole && c.notNumbers == 0 && std::isfinite(low) && std::isfinite(high)) {
    // The raw values are tested, not the scaled ones, since the file's own scaling is kept beside
    // them. Whole numbers from 0 to 40000 are stored unsigned and from -1000 to 3000 signed; from
    // -5 to 40000 they fit neither range and are quantised.
    if (low >= 0.0 && high <= 65535.0) {
      c.slope = fileSlope;
      c.intercept = fileIntercept;
      return true;
    }
    if (low >= -32768.0 && high <= 32767.0) {
      c.isSigned = true;
      c.slope = fileSlope;
      c.intercept = fileIntercept;
      return true;
    }
  }
  c.quantised = true;
  const double scaledLow = low * fileSlope + fileIntercept;
  const double scaledHigh = high * fileSlope + fileIntercept;
  // A negative slope in the file swaps the ends, so they are sorted again after scaling.
  const double lowest = std::min(scaledLow, scaledHigh);
  const double highest = std::max(scaledLow, scaledHigh);
  c.intercept = lowest;
  // The 65536 stored values have 65535 steps between them. Scaled values from -1.5 to 2.5 give an
  // intercept of -1.5 and a slope of 4 / 65535, about 0.000061. A flat volume gets a slope of 1
  // and is stored as 0 throughout.
  c.slope = highest > lowest ? (highest - lowest) / 65535.0 : 1.0;
  // StoredValue divides by the slope, so it must end up finite and above 0. Infinite voxels can
  // make the range infinite, and a tiny range can round down to a slope of 0.
  if (!std::isfinite(c.slope) || c.slope <= 0.0) {
    c.slope = 1.0;
  }
  c.intercept = std::isfinite(c.intercept) ? c.intercept : 0.0;
  return true;
}

std::uint16_t StoredValue(const nifti_image& image, const void* data, std::size_t i, const Conversion& c) {
  const double v = VoxelValue(data, image.datatype, i);
  // The raw value is stored, with the scaling left to slope and intercept. ChooseConversion has
  // made sure that it fits, which the casts rely on: a double out of range has no defined result.
  // Going through int16 keeps the sign bits, so -1 becomes 0xFFFF.
  if (!c.quantised) {
    return c.isSigned ? static_cast<std::uint16_t>(static_cast<std::int16_t>(v))
                      : static_cast<std::uint16_t>(v);
  }
  // Tested before the arithmetic, as clamp would let NaN through to the cast. Stored 0 stands for
  // the intercept, the lowest value.
  if (std::isnan(v)) {
    return 0;
  }
  double fileSlope, fileIntercept;
  FileScaling(image, &fileSlope, &fileIntercept);
  // In the range from -1.5 to 2.5 and without file scaling, -0.7 is 0.8 above the intercept and is
  // stored as 13107. The clamp takes up rounding at the ends.
  const double step = std::round((v * fileSlope + fileIntercept - c.intercept) / c.slope);
  return static_cast<std::uint16_t>(std::clamp(step, 0.0, 65535.0));
}

// The voxel-to-patient affine in LPS, and whether the file had one.
bool PatientAffine(const nifti_image& image, double affine[3][4]) {
  // The sform is taken before the qform where a file has both; m stays null when it has neither.
  const nifti_dmat44* m = nullptr;
  if (image.sform_code > 0) {
    m = &image.sto_xyz;
  } else if (image.qform_code > 0) {
    m = &image.qto_xyz;
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (m != nullptr) {
        // Whole rows change sign, the offset with them: an origin of (90, -126, -72) in RAS
        // becomes (-90, 126, -72) in LPS.
        affine[r][c] = kRasToLps[r] * m->m[r][c];
      } else {
        // Voxel sizes alone, in the axis order of the file.
        affine[r][c] = r == c ? (c == 0 ? image.dx : c == 1 ? image.dy : image.dz) : 0.0;
        // Written as "not above 0" so that NaN is caught too. A useless voxel size becomes 1; the
        // zeros off the diagonal also come through here and stay 0.
        if (!(affine[r][c] > 0.0) || !std::isfinite(affine[r][c])) {
          affine[r][c] = r == c ? 1.0 : 0.0;
        }
      }
    }
  }
  return m != nullptr;
}

bool ReadUnguarded(const std::string& path, long long volume, NiftiVolume* out, std::string* error) {
  const std::string name = fs::path(path).filename().string();
  // Keeps libnifti from printing its own messages; the setting holds for the whole process.
  nifti_set_debug_level(0);
  // The 0 asks for the header without the voxels, which SliceReader reads later.
  ImagePtr header(nifti_image_read(path.c_str(), 0));
  if (!header) {
    *error =
        FormatText("%s cannot be read as a NIfTI file (missing, damaged or of another kind)", name.c_str());
    return false;
  }
  const nifti_image& h = *header;
  if (!IsReadable(h.datatype)) {
    *error = FormatText("%s holds voxels of the NIfTI type %d (%s); only greyscale numbers are read",
                        name.c_str(), h.datatype, nifti_datatype_string(h.datatype));
    return false;
  }
  // A size of 0 or less counts as 1, so each product below is at least 1.
  const long long nx = std::max<long long>(h.nx, 1);
  const long long ny = std::max<long long>(h.ny, 1);
  const long long nz = std::max<long long>(h.nz, 1);
  // NIfTI-2 sizes are 64-bit each, so their product is counted in double
  // for the message and held to long long's range for the index.
  double volumeCount = 1;
  for (long long n : {h.nt, h.nu, h.nv, h.nw}) {
    volumeCount *= static_cast<double>(std::max<long long>(n, 1));
  }
  // A double of 2^63 or more has no long long to become, and the cast would be undefined. With nt
  // 4 and nu 3 there are 12 volumes, numbered 0 to 11.
  const long long volumes =
      volumeCount < 0x1p63 ? static_cast<long long>(volumeCount) : std::numeric_limits<long long>::max();
  if (volume < 0 || volume >= volumes) {
    const std::string count =
        volumeCount < 1e15 ? FormatText("%.0f", volumeCount) : FormatText("%.1e", volumeCount);
    *error = volumes == 1 ? FormatText("%s holds one volume; there is no volume %lld", name.c_str(), volume)
                          : FormatText("%s holds %s volumes (0 to %lld); there is no volume %lld",
                                       name.c_str(), count.c_str(), volumes - 1, volume);
    return false;
  }
  // The tests of the single sizes come first: they keep nx * ny within 64 bits and let both be
  // cast to int below.
  if (nx > INT32_MAX || ny > INT32_MAX || nx * ny > kMaxSlicePixels) {
    *error = FormatText("%s has slices of %lld x %lld voxels, more than is read", name.c_str(), nx, ny);
    return false;
  }
  double affine[3][4];
  const bool placed = PatientAffine(h, affine);
  double iAxis[3], jAxis[3], kAxis[3], origin[3];
  for (int r = 0; r < 3; ++r) {
    iAxis[r] = affine[r][0];
    jAxis[r] = affine[r][1];
    kAxis[r] = affine[r][2];
    origin[r] = affine[r][3];
  }
  const double di = Length(iAxis);
  const double dj = Length(jAxis);
  // Both lengths are divided by later, and the negated comparison also catches NaN.
  if (!(di > 0.0) || !(dj > 0.0) || !std::isfinite(di) || !std::isfinite(dj)) {
    *error = FormatText("%s has an affine whose i or j axis has no length", name.c_str());
    return false;
  }
  // The cosine of the angle between the axes; 1e-3 allows about 0.06 degrees off a right angle.
  // The k axis is not tested, since each slice carries its own position and the stack may lean.
  const double cosine = (iAxis[0] * jAxis[0] + iAxis[1] * jAxis[1] + iAxis[2] * jAxis[2]) / (di * dj);
  if (std::fabs(cosine) > 1e-3) {
    *error = FormatText(
        "%s has a sheared affine (its i and j axes are not perpendicular), which slices cannot carry",
        name.c_str());
    return false;
  }

  const std::size_t slicePixels = static_cast<std::size_t>(nx * ny);
  const std::string unreadable =
      FormatText("%s: its voxels cannot be read (the file is damaged or cut short)", name.c_str());
  Conversion conversion;
  if (!ChooseConversion(path, volume, slicePixels, nz, &conversion)) {
    *error = unreadable;
    return false;
  }
  // Opened anew at the volume's first slice: the conversion depends on the range of the whole
  // volume, so no slice can be converted during the pass that finds it.
  SliceReader reader(path, volume, slicePixels);
  if (reader.image() == nullptr) {
    *error = unreadable;
    return false;
  }
  const nifti_image* image = reader.image();

  // Filled apart from *out and moved there at the end, so a file that fails halfway leaves the
  // caller's volume as it was.
  NiftiVolume read;
  read.volumes = volumes;
  if (!placed) {
    read.warnings.push_back(
        FormatText("%s has neither an sform nor a qform; it is placed by its voxel sizes alone, in an "
                   "unknown orientation",
                   name.c_str()));
  }
  if (conversion.quantised) {
    read.warnings.push_back(FormatText(
        "%s holds %s voxels that 16 bits do not hold exactly; they are kept in "
        "steps of %s",
        name.c_str(), nifti_datatype_string(image->datatype), FormatNumber(conversion.slope).c_str()));
  }
  if (conversion.notNumbers > 0) {
    read.warnings.push_back(
        FormatText("%s has %lld voxels that are not numbers; they read as the lowest value", name.c_str(),
                   conversion.notNumbers));
  }
  // Equal limits, such as two zeros, state no window.
  const bool hasWindow =
      std::isfinite(image->cal_min) && std::isfinite(image->cal_max) && image->cal_max > image->cal_min;
  read.slices.resize(static_cast<std::size_t>(nz));
  for (long long k = 0; k < nz; ++k) {
    Slice& slice = read.slices[static_cast<std::size_t>(k)];
    SliceHeader& s = slice.header;
    s.source = FormatText("%s slice %lld", name.c_str(), k);
    s.columns = static_cast<int>(nx);
    s.rows = static_cast<int>(ny);
    // Only the one-byte types are stated as 8 bits; wider ones have been brought to 16 by the
    // conversion.
    s.bitsAllocated = IsSmallInteger(image->datatype) && image->nbyper == 1 ? 8 : 16;
    s.bitsStored = s.bitsAllocated;
    s.pixelRepresentation = conversion.isSigned ? 1 : 0;
    s.hasPosition = true;
    s.hasOrientation = true;
    s.hasPixelSpacing = true;
    for (int r = 0; r < 3; ++r) {
      // Reckoned from the origin each time, so rounding does not add up over the slices. With z at
      // -72 and a k axis of (0, 0, 2.5), slice 4 lies at -62.
      s.position[r] = origin[r] + static_cast<double>(k) * kAxis[r];
      s.orientation[r] = iAxis[r] / di;
      s.orientation[3 + r] = jAxis[r] / dj;
    }
    // Index 0 is the distance between rows, which is a step along j; index 1 is the distance
    // between columns, a step along i.
    s.pixelSpacing[0] = dj;
    s.pixelSpacing[1] = di;
    s.slope = conversion.slope;
    s.intercept = conversion.intercept;
    s.hasWindow = hasWindow;
    if (hasWindow) {
      // Limits of 0 and 80 give a centre of 40 and a width of 80.
      s.windowCenter = (image->cal_min + image->cal_max) / 2.0;
      s.windowWidth = image->cal_max - image->cal_min;
    }
    // Next has no index, so it has to be called exactly once per slice, in the order of k.
    const void* data = reader.Next();
    if (data == nullptr) {
      *error = unreadable;
      return false;
    }
    slice.pixels.resize(slicePixels);
    for (std::size_t p = 0; p < slicePixels; ++p) {
      slice.pixels[p] = StoredValue(*image, data, p, conversion);
    }
  }
  *out = std::move(read);
  return true;
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The size test goes first, as the unsigned subtraction would wrap for a text shorter than the
  // ending.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Opposite directions do not count as the same: the signs are compared too.
bool SameDirection(const double* a, const double* b) {
  return std::fabs(a[0] - b[0]) < 1e-6 && std::fabs(a[1] - b[1]) < 1e-6 && std::fabs(a[2] - b[2]) < 1e-6;
}

bool NearlyEqual(double a, double b) {
  // The tolerance grows with the values; the <= makes two zeros equal.
  return std::fabs(a - b) <= 1e-6 * std::max(std::fabs(a), std::fabs(b));
}

// The LPS affine (i column, j row, k image) that places every image, if one
// does.
bool StackAffine(const std::vector<SectionImage>& images, double affine[3][4]) {
  // The images must not be empty; EncodeUnguarded has checked that.
  const ImagePlane& first = images.front().plane;
  double step[3] = {};
  if (images.size() == 1) {
    // One image: its third axis is the plane's normal, 1 mm long.
    const double* r = first.rowDirection;
    const double* c = first.columnDirection;
    // The cross product of row and column direction: (1, 0, 0) and (0, 1, 0) give (0, 0, 1).
    step[0] = r[1] * c[2] - r[2] * c[1];
    step[1] = r[2] * c[0] - r[0] * c[2];
    step[2] = r[0] * c[1] - r[1] * c[0];
  } else {
    const ImagePlane& second = images[1].plane;
    for (int a = 0; a < 3; ++a) {
      step[a] = second.origin[a] - first.origin[a];
    }
  }
  // Begins with the first image, although it matches itself, so that a single curved image is
  // refused as well.
  for (std::size_t n = 0; n < images.size(); ++n) {
    const SectionImage& image = images[n];
    const ImagePlane& p = image.plane;
    if (image.curved || !SameDirection(p.rowDirection, first.rowDirection) ||
        !SameDirection(p.columnDirection, first.columnDirection) ||
        !NearlyEqual(p.rowSpacing, first.rowSpacing) || !NearlyEqual(p.columnSpacing, first.columnSpacing)) {
      return false;
    }
    for (int a = 0; a < 3; ++a) {
      // Each place is predicted from the first image and not from the one before, so small errors
      // cannot add up unseen. The tolerance is a ten-thousandth of the step, or of 1 mm if the
      // step is shorter.
      const double expected = first.origin[a] + static_cast<double>(n) * step[a];
      if (std::fabs(p.origin[a] - expected) > 1e-4 * std::max(1.0, Length(step))) {
        return false;
      }
    }
  }
  // Images all in the same place pass the loop with a step of 0, which would leave the affine
  // without a third axis.
  if (!(Length(step) > 0.0)) {
    return false;
  }
  for (int r = 0; r < 3; ++r) {
    // Going one column on means moving along the row direction, so that direction goes with
    // columnSpacing, and the column direction with rowSpacing.
    affine[r][0] = first.rowDirection[r] * first.columnSpacing;
    affine[r][1] = first.columnDirection[r] * first.rowSpacing;
    affine[r][2] = step[r];
    affine[r][3] = first.origin[r];
  }
  return true;
}

// A private folder for libnifti to write into, removed with its contents,
// and by the signal clean-up while it exists.
struct ScratchFolder {
  std::string path;
  TemporaryName folderName;
  TemporaryName fileName;
  // The body runs before the members are destroyed, so both names last until the folder is gone.
  ~ScratchFolder() {
    if (!path.empty()) {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  }
};

bool ReadBytes(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) {
    return false;
  }
  *bytes = content.str();
  return true;
}

bool EncodeUnguarded(const std::vector<SectionImage>& images, const ValueScale& scale, bool compressed,
                     const std::string& path, std::string* bytesOut, std::string* warning,
                     std::string* error) {
  if (images.empty()) {
    *error = FormatText("cannot write \"%s\": there is no image to write", path.c_str());
    return false;
  }
  const SectionImage& first = images.front();
  for (std::size_t n = 0; n < images.size(); ++n) {
    const SectionImage& image = images[n];
    std::string reason;
    if (!CheckSectionImage(image, scale, &reason)) {
      *error = FormatText("cannot write \"%s\": image %zu: %s", path.c_str(), n + 1, reason.c_str());
      return false;
    }
    // The copies into the voxel block further down take their size and type from the first image
    // alone, so every image has to agree with it.
    if (image.columns != first.columns || image.rows != first.rows || image.isSigned != first.isSigned ||
        image.bits != first.bits) {
      *error = FormatText("cannot write \"%s\": image %zu differs from the first in size or sign",
                          path.c_str(), n + 1);
      return false;
    }
  }
  double affine[3][4];
  const bool placed = StackAffine(images, affine);
  const long long nz = static_cast<long long>(images.size());
  // Three dimensions even for one image, so that its third axis (the normal)
  // keeps the affine whole.
  int64_t dims[8] = {3, first.columns, first.rows, nz, 1, 1, 1, 1};
  const bool grey = first.bits == 8;
  // The final 1 makes libnifti allocate the voxel block, which is filled through n.data below.
  ImagePtr image(nifti_make_new_nim(dims, grey ? DT_UINT8 : first.isSigned ? DT_INT16 : DT_UINT16, 1));
  if (!image) {
    *error = FormatText("cannot write \"%s\": libnifti cannot make the image", path.c_str());
    return false;
  }
  nifti_image& n = *image;
  // NIfTI-1 keeps its sizes in signed 16-bit fields, so anything above 32767 needs NIfTI-2.
  const bool big = first.columns > 32767 || first.rows > 32767 || nz > 32767;
  n.nifti_type = big ? NIFTI_FTYPE_NIFTI2_1 : NIFTI_FTYPE_NIFTI1_1;
  n.xyz_units = NIFTI_UNITS_MM;
  // Windowed grey has no rescale or window of its own.
  n.scl_slope = grey ? 1.0 : scale.slope;
  n.scl_inter = grey ? 0.0 : scale.intercept;
  // The window goes in as its two ends: centre 40 and width 400 become -160 and 240, which
  // ReadUnguarded turns back into 40 and 400.
  if (!grey && scale.hasWindow && scale.windowWidth > 0.0) {
    n.cal_min = scale.windowCenter - scale.windowWidth / 2.0;
    n.cal_max = scale.windowCenter + scale.windowWidth / 2.0;
  }
  std::snprintf(n.descrip, sizeof(n.descrip), "%s",
                first.curved ? "panoramic reformat, x along the curve" : "reformat");
  // libnifti holds each voxel size twice, as a field and in pixdim, and both have to agree. The
  // 1.0 for z stays only when there is no affine.
  n.dx = n.pixdim[1] = first.plane.columnSpacing;
  n.dy = n.pixdim[2] = first.plane.rowSpacing;
  n.dz = n.pixdim[3] = 1.0;
  if (placed) {
    nifti_dmat44 m{};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) {
        // Turning the signs of x and y is its own inverse, so the factors used for reading serve
        // for writing too.
        m.m[r][c] = kRasToLps[r] * affine[r][c];
      }
    }
    // The braces left the fourth row at 0; without this 1 the matrix would have no inverse.
    m.m[3][3] = 1.0;
    n.sto_xyz = m;
    n.sto_ijk = nifti_dmat44_inverse(m);
    n.sform_code = NIFTI_XFORM_SCANNER_ANAT;
    const double kAxis[3] = {affine[0][2], affine[1][2], affine[2][2]};
    // StackAffine refuses a step of no length, so dz can be divided by below.
    const double dz = Length(kAxis);
    n.dz = n.pixdim[3] = dz;
    // A qform cannot shear: only a stack that steps along its normal has one.
    double dotI = 0.0;
    double dotJ = 0.0;
    // These are the cosines between the stack's step and the two image axes; both near 0 means
    // that the step runs along the normal.
    for (int a = 0; a < 3; ++a) {
      dotI += first.plane.rowDirection[a] * kAxis[a] / dz;
      dotJ += first.plane.columnDirection[a] * kAxis[a] / dz;
    }
    if (std::fabs(dotI) < 1e-6 && std::fabs(dotJ) < 1e-6) {
      double dx, dy, dzQ;
      // The sizes returned in dx, dy and dzQ are not used: the matrix is built again from the
      // stored quaternion and the header's own sizes, so that qto_xyz is what the header's fields
      // describe. qfac carries the handedness, which a quaternion cannot.
      nifti_dmat44_to_quatern(m, &n.quatern_b, &n.quatern_c, &n.quatern_d, &n.qoffset_x, &n.qoffset_y,
                              &n.qoffset_z, &dx, &dy, &dzQ, &n.qfac);
      n.qform_code = NIFTI_XFORM_SCANNER_ANAT;
      n.qto_xyz = nifti_quatern_to_dmat44(n.quatern_b, n.quatern_c, n.quatern_d, n.qoffset_x, n.qoffset_y,
                                          n.qoffset_z, n.dx, n.dy, n.dz, n.qfac);
      n.qto_ijk = nifti_dmat44_inverse(n.qto_xyz);
    }
  } else if (warning != nullptr) {
    *warning =
        FormatText("\"%s\" has no affine: %s, so it is written with its voxel sizes only", path.c_str(),
                   first.curved ? "a panoramic has no plane"
                                : "its images do not lie on parallel, evenly spaced planes");
  }
  const std::size_t plane = static_cast<std::size_t>(first.columns) * static_cast<std::size_t>(first.rows);
  if (grey) {
    auto* voxels = static_cast<std::uint8_t*>(n.data);
    for (std::size_t k = 0; k < images.size(); ++k) {
      std::memcpy(voxels + k * plane, images[k].grey.data(), plane);
    }
  } else {
    // Used for signed images as well: the bits are copied as they are, and the datatype says how
    // to read them.
    auto* voxels = static_cast<std::uint16_t*>(n.data);
    for (std::size_t k = 0; k < images.size(); ++k) {
      std::memcpy(voxels + k * plane, images[k].pixels.data(), plane * sizeof(std::uint16_t));
    }
  }

  // libnifti writes to a path and does not report every failure, so it
  // writes into a private folder; the file is read back and checked before
  // its bytes go to the target.
  ScratchFolder scratch;
  // MakeTemporaryFolder gets this by pointer and may change it, so the full file names are put
  // together only after that call.
  std::string folder = (fs::temp_directory_path() / "mpr-nifti-XXXXXX").string();
  const std::string name = compressed ? "/image.nii.gz" : "/image.nii";
  // Both registered as they come to be, so that a signal leaves neither.
  if (!MakeTemporaryFolder(&folder, &scratch.folderName)) {
    *error = FormatText("cannot write \"%s\": no temporary folder: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  scratch.fileName = TemporaryName(folder + name, false);
  // From here on the destructor removes the folder; set only now, so that nothing is removed if
  // none was made.
  scratch.path = folder;
  const std::string temporary = folder + name;
  // The 0 skips the check for files already there, and the 1 sets the byte order to this
  // machine's. The ending .gz makes libnifti compress.
  if (nifti_set_filenames(image.get(), temporary.c_str(), 0, 1) != 0) {
    *error = FormatText("cannot write \"%s\": libnifti refuses the name", path.c_str());
    return false;
  }
  nifti_image_write(image.get());
  ImagePtr back(nifti_image_read(temporary.c_str(), 1));
  std::string bytes;
  const std::size_t voxelBytes = grey ? 1 : sizeof(std::uint16_t);
  // Count and type are compared before the voxels, so memcmp does not run past a smaller block.
  // The raw bytes are fetched last, once the voxels have proved equal.
  if (!back || back->nvox != n.nvox || back->datatype != n.datatype || back->data == nullptr ||
      std::memcmp(back->data, n.data, static_cast<std::size_t>(n.nvox) * voxelBytes) != 0 ||
      !ReadBytes(temporary, &bytes)) {
    *error = FormatText(
        "cannot write \"%s\": libnifti did not write the whole file (is the temporary folder full?)",
        path.c_str());
    return false;
  }
  *bytesOut = std::move(bytes);
  return true;
}

}  // namespace

bool ReadNiftiFile(const std::string& path, long long volume, NiftiVolume* volumeOut, std::string* error) {
  try {
    return ReadUnguarded(path, volume, volumeOut, error);
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so this handler has to stand before the general one,
    // which would turn it into an error text.
    throw;
  } catch (const std::exception& e) {
    *error = FormatText("%s cannot be read: %s", fs::path(path).filename().string().c_str(), e.what());
  }
  return false;
}

// The name in shown serves the messages only; no file of that name is opened or written here.
bool EncodeNiftiFile(const std::vector<SectionImage>& images, const ValueScale& scale, bool compressed,
                     const std::string& shown, std::string* bytes, std::string* warning, std::string* error) {
  try {
    return EncodeUnguarded(images, scale, compressed, shown, bytes, warning, error);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    *error = FormatText("cannot write \"%s\": %s", shown.c_str(), e.what());
  }
  return false;
}

bool WriteNiftiFile(const std::string& path, const std::vector<SectionImage>& images, const ValueScale& scale,
                    std::string* warning, std::string* error, NiftiEncoding encoding) {
  // A stated encoding overrides the name, whose ending is then not checked. With kByName the
  // ending decides, and its case matters.
  const bool compressed =
      encoding == NiftiEncoding::kGzip || (encoding == NiftiEncoding::kByName && EndsWith(path, ".nii.gz"));
  if (encoding == NiftiEncoding::kByName && !compressed && !EndsWith(path, ".nii")) {
    *error = FormatText("cannot write \"%s\": a NIfTI file name ends in .nii or .nii.gz", path.c_str());
    return false;
  }
  std::string bytes;
  // The target is touched only after the encoding has succeeded, so a failure there leaves an
  // existing file as it was.
  return EncodeNiftiFile(images, scale, compressed, path, &bytes, warning, error) &&
         WriteFileAtomically(path, bytes, error);
}

bool NiftiVolumeBytes(const std::string& path, double* bytes, std::string* error) {
  nifti_set_debug_level(0);
  // Reads the header only, so the size can be known before any voxel is loaded.
  ImagePtr header(nifti_image_read(path.c_str(), 0));
  if (!header) {
    *error = FormatText("%s cannot be read as a NIfTI file (missing, damaged or of another kind)",
                        fs::path(path).filename().string().c_str());
    return false;
  }
  // In double, so that no product of header values overflows.
  *bytes = 2.0 * static_cast<double>(std::max<long long>(header->nx, 1)) *
           static_cast<double>(std::max<long long>(header->ny, 1)) *
           static_cast<double>(std::max<long long>(header->nz, 1));
  return true;
}

std::string NiftiLibraryVersion() {
  // Builds print it to standard output or to standard error: both are
  // pointed at the capture, their buffers emptied on either side.
  std::string text;
  // Text already waiting in the buffers would otherwise end up in the capture, ahead of the
  // version.
  std::fflush(stdout);
  std::fflush(stderr);
  FILE* capture = std::tmpfile();
  // Without a capture file both stay -1: nothing is redirected or restored, and the answer is
  // "unknown".
  const int savedOut = capture != nullptr ? ::dup(STDOUT_FILENO) : -1;
  const int savedErr = capture != nullptr ? ::dup(STDERR_FILENO) : -1;
  if (savedOut >= 0 && savedErr >= 0 && ::dup2(::fileno(capture), STDOUT_FILENO) >= 0 &&
      ::dup2(::fileno(capture), STDERR_FILENO) >= 0) {
    nifti_disp_lib_version();
    // Has to come before the descriptors are restored, or the buffered text would go to the real
    // output.
    std::fflush(stdout);
    std::fflush(stderr);
  }
  // Runs even if only one of the two was redirected, so neither output is left pointing at the
  // capture.
  if (savedOut >= 0) {
    ::dup2(savedOut, STDOUT_FILENO);
    ::close(savedOut);
  }
  if (savedErr >= 0) {
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedErr);
  }
  if (capture != nullptr) {
    // The redirected descriptors share the capture's position, which stands at the end of what was
    // printed.
    std::rewind(capture);
    char line[256] = {};
    if (std::fgets(line, sizeof(line), capture) != nullptr) {
      text = line;
    }
    std::fclose(capture);
  }
  // "NIFTI2_IO version 2.1.0 (18 Jun, 2020), compiled ..."
  const std::size_t start = text.find("version ");
  if (start == std::string::npos) {
    return "unknown";
  }
  // 8 is the length of "version " with its space.
  std::string version = text.substr(start + 8);
  const std::size_t end = version.find(", compiled");
  // Ends at whichever comes first, the line break or ", compiled". One that is not found gives
  // npos, the largest value, so min passes it over, and with neither the whole rest is kept.
  version = version.substr(0, std::min(version.find('\n'), end));
  return version.empty() ? "unknown" : version;
}

}  // namespace mpr::series
