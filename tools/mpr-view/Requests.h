// What the page may ask the viewer, as plain values: the JSON bodies of the
// API are parsed into these and checked before anything is computed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace mprview {

// The longest path a request may carry, in points.
constexpr int kMaxPathPoints = 10000;

// The largest body a request may carry, in bytes.
constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

struct Point2 {
  double x = 0.0;  // slice column, pixels
  double y = 0.0;  // slice row, pixels
};

// A display window in rescaled units (HU for CT).
struct Window {
  double center = 0.0;
  double width = 1.0;  // >= 1
};

enum class PathShape { straight, smooth };
enum class Sampling { nearest, linear };
enum class SlabMode { max, min, mean };
enum class RowOrder { head_up, first, last };

// Everything about a picture the series can answer: its window, or the
// series' own when hasWindow is false.
struct SliceRequest {
  int index = 0;
  bool hasWindow = false;
  Window window;
};

struct SectionRequest {
  std::vector<Point2> path;  // 2 to kMaxPathPoints points
  PathShape shape = PathShape::straight;
  Sampling sampling = Sampling::linear;
  bool hasColumnStep = false;  // false: the smaller pixel spacing
  double columnStep = 0.0;     // mm along the path between columns
  double slab = 0.0;           // mm across the path; 0 is the plain section
  SlabMode slabMode = SlabMode::max;
  RowOrder rows = RowOrder::head_up;
  bool hasWindow = false;
  Window window;
};

// Cuts across the section's path every `step` mm, each `width` mm wide.
struct CrossSectionsRequest {
  SectionRequest section;
  double step = 1.0;
  double width = 1.0;
};

struct Point3 {
  double x = 0.0;  // patient mm (LPS)
  double y = 0.0;
  double z = 0.0;
};

// A plane in patient mm: pixel (c, r) at
// center + (c - (columns - 1) / 2) * spacing * u + (r - (rows - 1) / 2) * spacing * v.
struct PlaneRequest {
  Point3 center;
  Point3 u{1.0, 0.0, 0.0};  // unit
  Point3 v{0.0, 1.0, 0.0};  // unit, perpendicular to u
  int columns = 1;
  int rows = 1;
  bool hasSpacing = false;  // false: the series' finest pixel or slice step
  double spacing = 0.0;     // mm between pixels
  double slab = 0.0;        // mm along u x v; 0 is the plain plane
  SlabMode slabMode = SlabMode::max;
  Sampling sampling = Sampling::linear;
  bool hasWindow = false;
  Window window;
};

// The three linked views through a point, turned together by a rotation
// (row-major, orthonormal) when one is given.
struct ViewsRequest {
  Point3 point;
  bool hasRotation = false;
  Point3 rotation[3];
};

// Whose fault a refusal is: the request's (asking what the series cannot
// give, or more than a request may take), or the server's, short of memory
// at the moment; the same request may succeed later.
enum class Fault { request, memory };

// A refused request: the field at fault (as the JSON spells it, "body" for
// the body as a whole) and a one-line reason that names it.
struct RequestError {
  std::string field;
  std::string message;
  Fault fault = Fault::request;
};

// What the series allows; the index of a slice request is checked against it.
struct RequestLimits {
  int sliceCount = 1;
};

// Each parser takes the request body as sent. It returns false with *problem
// for a body that is not a JSON object, a field the request does not know, a
// value of the wrong type, a number that is not finite (1e999 included), a
// name outside its choices, a path of fewer than 2 or more than
// kMaxPathPoints points, a negative slab, a step, width, column step or
// window width out of range, and a slice index outside the series. The
// request is left as it was then.
bool ParseSliceRequest(const std::string& body, const RequestLimits& limits, SliceRequest* pRequest,
                       RequestError* problem);
bool ParseSectionRequest(const std::string& body, SectionRequest* pRequest, RequestError* problem);
bool ParseCrossSectionsRequest(const std::string& body, CrossSectionsRequest* pRequest,
                               RequestError* problem);
// A plane's centre, u and v are [x, y, z] triples; u and v must be unit and
// perpendicular (within 1e-6, as the reformat API takes them); columns and
// rows from 1 to 4096.
bool ParsePlaneRequest(const std::string& body, PlaneRequest* pRequest, RequestError* problem);
bool ParseViewsRequest(const std::string& body, ViewsRequest* pRequest, RequestError* problem);

// A patient point ([x, y, z] mm) to read the value at.
bool ParseValueRequest(const std::string& body, Point3* pointOut, RequestError* problem);

// Which series of the archive to open: its number as listed, from 1.
bool ParseOpenRequest(const std::string& body, int seriesCount, int* pNumber, RequestError* problem);

}  // namespace mprview
