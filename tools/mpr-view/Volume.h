// The series the viewer shows, and every picture the page asks of it. This
// is the one place that calls the series code and the reformat API; the
// server only parses, encodes and sends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Requests.h"

namespace mprview {

// The largest picture the viewer makes, in pixels: a section, or all the
// cuts of a cross-section request together.
constexpr long long kMaxImagePixels = 4096LL * 4096LL;

// The most columns of any picture, the cuts side by side included.
constexpr long long kMaxImageWidth = 65536;

// The working memory one request may take unless told otherwise, in bytes.
constexpr double kDefaultRequestMemory = 256.0 * 1024.0 * 1024.0;

// The most samples one request may read (pixels times samples across the
// slab), so that no request keeps the server busy for long.
constexpr long long kMaxRequestSamples = 1LL << 27;

struct SeriesInfo {
  std::string source;                  // the folder or file, or "built-in phantom"
  int width = 0;                       // slice columns
  int height = 0;                      // slice rows
  int count = 0;                       // slices
  double spacingX = 1.0;               // mm between columns
  double spacingY = 1.0;               // mm between rows
  std::vector<double> slicePositions;  // mm along the stack's normal, first slice first
  Window window;                       // the series' own, or its value range
  bool headUpIsLast = false;           // head-up rows start at the last slice
  // Where the stack lies, patient mm (LPS): its centre, and the corners'
  // spread along each axis. Without a patient frame in the files, the
  // stack's own axes (x along a row, y down a column, z the positions).
  bool hasPatientFrame = false;
  Point3 patientCenter;
  Point3 patientExtent;
  Point3 patientOrigin;                   // pixel (0, 0) of the first slice
  Point3 sliceNormal{0.0, 0.0, 1.0};      // the way the slice positions grow
  Point3 rowDirection{1.0, 0.0, 0.0};     // patient way the slice columns grow
  Point3 columnDirection{0.0, 1.0, 0.0};  // patient way the slice rows grow
  double finestStep = 1.0;                // mm: the smaller pixel spacing or slice gap
  std::string unit;                       // of the rescaled values: "HU" for CT, else empty
};

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // row-major, width x height
};

// Where a section's pixels come from, for the page to draw them on the slice.
struct SectionGeometry {
  int width = 0;                // columns
  int height = 0;               // rows
  double columnStep = 0.0;      // mm along the path between columns
  double rowPitch = 0.0;        // mm across the stack between rows
  std::vector<Point2> columns;  // each column's point on the slice, slice pixels
  std::vector<Point2> normals;  // each column's in-plane unit normal, in mm (x, y)
  double topPosition = 0.0;     // position of the first row along the stack's normal, mm
  double bottomPosition = 0.0;  // position of the last row, mm
  double slab = 0.0;            // mm across the path, centred on it
};

struct CutGeometry {
  Point2 center;     // where the cut crosses the path, slice pixels
  Point2 direction;  // the cut's in-plane unit direction, in mm (x, y)
  Point2 start;      // its first column, slice pixels
  Point2 end;        // its last column, slice pixels
};

// The cuts side by side in one picture, cutWidth columns each, left to right
// along the path.
struct CrossSectionsGeometry {
  int cutWidth = 0;
  int height = 0;
  double columnStep = 0.0;
  double rowPitch = 0.0;
  std::vector<CutGeometry> cuts;
};

// A plane's pixels in patient mm: (column, row, 0, 1) -> affine * that,
// affine[i] being row i.
struct PlaneGeometry {
  int width = 0;
  int height = 0;
  double spacing = 0.0;
  double affine[4][4] = {};
  double slab = 0.0;
};

class Volume {
 public:
  virtual ~Volume() = default;

  virtual const SeriesInfo& Info() const = 0;

  // Each call leaves the volume as it was, may run on any number of threads
  // at once, and returns false with the field at fault for a request the
  // series cannot answer (a picture over kMaxImagePixels or kMaxImageWidth,
  // a request over kMaxRequestSamples or over the volume's working memory
  // for one request, or a refusal of the reformat API), Fault::memory when
  // memory ran out. pImage may be null, for the geometry alone.
  virtual bool Slice(const SliceRequest& request, GreyImage* pImage, RequestError* error) const = 0;
  virtual bool Section(const SectionRequest& request, GreyImage* pImage, SectionGeometry* geometry,
                       RequestError* error) const = 0;
  virtual bool CrossSections(const CrossSectionsRequest& request, GreyImage* pImage,
                             CrossSectionsGeometry* geometry, RequestError* error) const = 0;
  virtual bool Plane(const PlaneRequest& request, GreyImage* pImage, PlaneGeometry* geometry,
                     RequestError* error) const = 0;
  // The rescaled value (HU for CT) at a patient point, trilinear between
  // the voxels around it; false where the point lies outside the stack.
  virtual bool ValueAt(const Point3& point, double* value) const = 0;
};

}  // namespace mprview
