/*
 * Turns the JSON body of a request into a typed request, or into a RequestError that names the
 * first fault found. Each parser goes the same way: ParseObject checks nesting and syntax,
 * RejectUnknownFields compares the keys with the accepted ones, and the fields are then read one
 * by one through helpers such as FiniteNumber and Choice. A helper that finds a fault throws a
 * Refusal, which is caught and copied to *problem before the parser returns false. The caller's
 * output is assigned only after the checks have passed, so a refused body leaves it as it was.
 */
#include "Requests.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <utility>

namespace mprview {
namespace {

using Json = nlohmann::json;

// Thrown inside this file only, and caught by the parsers' one catch: it
// carries the first fault found out of any depth of the checks.
struct Refusal {
  RequestError error;
};

// Throws instead of returning, so a helper at any depth needs no error path of its own. The field
// name is stored alone and again in front of the message: "slab" with "must be 0 or more" gives
// "slab: must be 0 or more".
[[noreturn]] void Refuse(const std::string& field, const std::string& reason) {
  throw Refusal{{field, field + ": " + reason}};
}

// Walks a body that failed to parse, keeping the name of the field being
// read, to name the one whose number does not fit a double (nlohmann refuses
// those as an error of the whole text).
class OverflowFinder : public nlohmann::json_sax<Json> {
 public:
  std::string field;  // set when the parse stopped at a number overflow

  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool start_object(std::size_t) override { return Open(false); }
  bool key(string_t& name) override {
    levels_.back().key = name;
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(true); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    // 406: "number overflow" (a number beyond the range of a double).
    if (error.id == 406) {
      // Joins the open levels from the outermost inwards. In {"path": [[0, 0], [1e999, 0]]} these
      // are the object at key path, the outer array at index 1 and the inner one at index 0, which
      // gives path[1][0]; {"window": {"width": 1e999}} gives window.width.
      for (const Level& level : levels_) {
        if (level.isArray) {
          field += "[" + std::to_string(level.index) + "]";
        } else {
          field += (field.empty() ? "" : ".") + level.key;
        }
      }
      // No level is open when the whole body is a single number. The name must not stay empty
      // then, as ParseObject takes an empty one for a plain syntax error.
      if (field.empty()) field = "body";
    }
    return false;
  }

 private:
  // One array or object still open. index counts the elements finished so far, which makes it the
  // position of the one being read; key is the name last seen in an object.
  struct Level {
    bool isArray = false;
    std::size_t index = 0;
    std::string key;
  };

  bool Value() {
    // An element is counted once it is complete, so index still points at a number that overflows:
    // that one reaches parse_error instead of this method.
    if (!levels_.empty() && levels_.back().isArray) ++levels_.back().index;
    return true;
  }
  bool Open(bool isArray) {
    levels_.push_back({isArray, 0, std::string()});
    return true;
  }
  bool Close() {
    levels_.pop_back();
    // After the pop, the closed container counts as one finished element of the array around it,
    // if there is one.
    return Value();
  }

  std::vector<Level> levels_;
};

// The body parsed, refused when it is not one JSON object. nlohmann reads a
// number too large for a double as infinity; such numbers are found later,
// where the field that holds them is known.
Json ParseObject(const std::string& body) {
  // nlohmann parses nested arrays without recursion but would make every
  // later walk over them deep; no request nests deeper than three.
  int depth = 0;
  // Brackets inside strings are text and must not count towards the depth, so the scan tracks
  // whether it is in one.
  bool inString = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so that an escaped quote does not end the string and an
        // escaped backslash does not escape what follows it.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Eight levels pass; the ninth open bracket is refused before the parser has built anything.
      if (++depth > 8) Refuse("body", "nested too deeply");
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  // The last argument turns exceptions off: a failed parse comes back as a discarded value.
  Json json = Json::parse(body, nullptr, false);
  if (json.is_discarded()) {
    // The second pass runs only for a body already known to be bad, so its return value is not
    // needed; a field left empty means that the fault was not an overflow.
    OverflowFinder finder;
    Json::sax_parse(body, &finder);
    if (!finder.field.empty()) Refuse(finder.field, "must be a finite number");
    Refuse("body", "not valid JSON");
  }
  if (!json.is_object()) Refuse("body", "not a JSON object");
  return json;
}

// where is the prefix of the reported name: with "window." an extra key level is refused as
// window.level. Json objects iterate in sorted key order, so of several unknown keys the first by
// name is reported, not the first in the text.
void RejectUnknownFields(const Json& object, const std::string& where,
                         const std::vector<std::string>& known) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool isKnown = false;
    for (const std::string& name : known) isKnown = isKnown || it.key() == name;
    if (!isKnown) Refuse(where + it.key(), "unknown field");
  }
}

double FiniteNumber(const Json& value, const std::string& field) {
  if (!value.is_number()) Refuse(field, "must be a number");
  const double number = value.get<double>();
  if (!std::isfinite(number)) Refuse(field, "must be a finite number");
  return number;
}

double PositiveNumber(const Json& value, const std::string& field) {
  const double number = FiniteNumber(value, field);
  if (!(number > 0.0)) Refuse(field, "must be greater than 0");
  return number;
}

// Matches are exact and case-sensitive: "Max" is refused where "max" is accepted. A value that is
// not a string skips the search and gets the same message, which lists the choices in the order
// given. Control cannot run off the end, because Refuse does not return.
template <typename Enum>
Enum Choice(const Json& value, const std::string& field,
            std::initializer_list<std::pair<const char*, Enum>> choices) {
  std::string names;
  if (value.is_string()) {
    for (const auto& choice : choices) {
      if (value.get<std::string>() == choice.first) return choice.second;
    }
  }
  for (const auto& choice : choices) names += (names.empty() ? "" : ", ") + std::string(choice.first);
  Refuse(field, "must be one of " + names);
}

Window ParseWindow(const Json& value) {
  if (!value.is_object()) Refuse("window", "must be an object with center and width");
  RejectUnknownFields(value, "window.", {"center", "width"});
  // The const operator[] of nlohmann has undefined behaviour for a missing key, so contains has to
  // come before the reads below.
  if (!value.contains("center")) Refuse("window.center", "missing");
  if (!value.contains("width")) Refuse("window.width", "missing");
  Window window;
  window.center = FiniteNumber(value["center"], "window.center");
  window.width = FiniteNumber(value["width"], "window.width");
  if (!(window.width >= 1.0)) Refuse("window.width", "must be at least 1");
  return window;
}

std::vector<Point2> ParsePath(const Json& value) {
  if (!value.is_array()) Refuse("path", "must be an array of [x, y] points");
  if (value.size() > static_cast<std::size_t>(kMaxPathPoints)) {
    Refuse("path", "more than " + std::to_string(kMaxPathPoints) + " points");
  }
  if (value.size() < 2) Refuse("path", "needs at least 2 points");
  std::vector<Point2> path;
  path.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const std::string field = "path[" + std::to_string(i) + "]";
    const Json& point = value[i];
    if (!point.is_array() || point.size() != 2) Refuse(field, "must be an [x, y] pair");
    // A braced list is evaluated left to right, so when both coordinates are bad the message names
    // x, as in path[3][0].
    path.push_back({FiniteNumber(point[0], field + "[0]"), FiniteNumber(point[1], field + "[1]")});
  }
  return path;
}

// The section's fields out of an object already cleared of unknown ones.
SectionRequest SectionFields(const Json& json) {
  SectionRequest request;
  if (!json.contains("path")) Refuse("path", "missing");
  request.path = ParsePath(json["path"]);
  if (json.contains("mode")) {
    request.shape = Choice<PathShape>(json["mode"], "mode",
                                      {{"straight", PathShape::straight}, {"smooth", PathShape::smooth}});
  }
  if (json.contains("sampling")) {
    request.sampling = Choice<Sampling>(json["sampling"], "sampling",
                                        {{"nearest", Sampling::nearest}, {"linear", Sampling::linear}});
  }
  if (json.contains("column_step")) {
    request.hasColumnStep = true;
    request.columnStep = PositiveNumber(json["column_step"], "column_step");
  }
  if (json.contains("slab")) {
    request.slab = FiniteNumber(json["slab"], "slab");
    if (!(request.slab >= 0.0)) Refuse("slab", "must be 0 or more");
  }
  if (json.contains("slab_mode")) {
    request.slabMode =
        Choice<SlabMode>(json["slab_mode"], "slab_mode",
                         {{"max", SlabMode::max}, {"min", SlabMode::min}, {"mean", SlabMode::mean}});
  }
  if (json.contains("rows")) {
    request.rows = Choice<RowOrder>(
        json["rows"], "rows",
        {{"head-up", RowOrder::head_up}, {"first", RowOrder::first}, {"last", RowOrder::last}});
  }
  if (json.contains("window")) {
    request.hasWindow = true;
    request.window = ParseWindow(json["window"]);
  }
  return request;
}

// Must name each field that SectionFields reads: one left out here would be refused as unknown
// before it is read. The section and cross-section parsers both check against this list.
std::vector<std::string> SectionFieldNames() {
  return {"path", "mode", "sampling", "column_step", "slab", "slab_mode", "rows", "window"};
}

Point3 ParsePoint3(const Json& value, const std::string& field) {
  if (!value.is_array() || value.size() != 3) Refuse(field, "must be an [x, y, z] triple");
  return {FiniteNumber(value[0], field + "[0]"), FiniteNumber(value[1], field + "[1]"),
          FiniteNumber(value[2], field + "[2]")};
}

int WholeNumber(const Json& value, const std::string& field, int low, int high) {
  // This goes by how the number is written: 512 passes, while 512.0 and 5.12e2 are stored as
  // floating point and refused.
  if (!value.is_number_integer()) Refuse(field, "must be a whole number");
  const bool isInside = value.is_number_unsigned()
                            ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(high)
                            : value.get<std::int64_t>() >= low && value.get<std::int64_t>() <= high;
  if (!isInside) Refuse(field, "must be from " + std::to_string(low) + " to " + std::to_string(high));
  return static_cast<int>(value.get<std::int64_t>());
}

// Every parser's one way out: the first refusal found, or the net under
// the checks, which keep every access in type.
template <typename Parse>
bool Parsed(Parse parse, RequestError* problem) {
  try {
    parse();
    return true;
  } catch (const Refusal& refusal) {
    *problem = refusal.error;
    return false;
  } catch (const nlohmann::json::exception&) {
    *problem = {"body", "body: malformed request"};
    return false;
  }
}

}  // namespace

bool ParsePlaneRequest(const std::string& body, PlaneRequest* pRequest, RequestError* problem) {
  return Parsed(
      [&] {
        const Json json = ParseObject(body);
        RejectUnknownFields(
            json, "",
            {"center", "u", "v", "columns", "rows", "spacing", "slab", "slab_mode", "sampling", "window"});
        PlaneRequest request;
        // All five are looked for before one is read, and the first missing in this order is
        // reported.
        for (const char* name : {"center", "u", "v", "columns", "rows"}) {
          if (!json.contains(name)) Refuse(name, "missing");
        }
        request.center = ParsePoint3(json["center"], "center");
        request.u = ParsePoint3(json["u"], "u");
        request.v = ParsePoint3(json["v"], "v");
        const auto length = [](const Point3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); };
        // The tolerance leaves room for rounding: [0.6, 0.8, 0] has length 1 and passes, [1, 1, 0]
        // has about 1.414 and is refused.
        if (std::fabs(length(request.u) - 1.0) > 1e-6) Refuse("u", "must be a unit vector");
        if (std::fabs(length(request.v) - 1.0) > 1e-6) Refuse("v", "must be a unit vector");
        const Point3& u = request.u;
        const Point3& v = request.v;
        // With both lengths near 1 the dot product is the cosine of the angle between u and v, so
        // this check has to follow the two above. u = [1, 0, 0] with v = [0.6, 0.8, 0] gives 0.6
        // and is refused.
        if (std::fabs(u.x * v.x + u.y * v.y + u.z * v.z) > 1e-6) Refuse("v", "must be perpendicular to u");
        request.columns = WholeNumber(json["columns"], "columns", 1, 4096);
        request.rows = WholeNumber(json["rows"], "rows", 1, 4096);
        if (json.contains("spacing")) {
          request.hasSpacing = true;
          request.spacing = PositiveNumber(json["spacing"], "spacing");
        }
        if (json.contains("slab")) {
          request.slab = FiniteNumber(json["slab"], "slab");
          if (!(request.slab >= 0.0)) Refuse("slab", "must be 0 or more");
        }
        if (json.contains("slab_mode")) {
          request.slabMode =
              Choice<SlabMode>(json["slab_mode"], "slab_mode",
                               {{"max", SlabMode::max}, {"min", SlabMode::min}, {"mean", SlabMode::mean}});
        }
        if (json.contains("sampling")) {
          request.sampling = Choice<Sampling>(json["sampling"], "sampling",
                                              {{"nearest", Sampling::nearest}, {"linear", Sampling::linear}});
        }
        if (json.contains("window")) {
          request.hasWindow = true;
          request.window = ParseWindow(json["window"]);
        }
        *pRequest = request;
      },
      problem);
}

bool ParseViewsRequest(const std::string& body, ViewsRequest* pRequest, RequestError* problem) {
  return Parsed(
      [&] {
        const Json json = ParseObject(body);
        RejectUnknownFields(json, "", {"point", "rotation"});
        ViewsRequest request;
        if (!json.contains("point")) Refuse("point", "missing");
        request.point = ParsePoint3(json["point"], "point");
        if (json.contains("rotation")) {
          const Json& rotation = json["rotation"];
          if (!rotation.is_array() || rotation.size() != 3) Refuse("rotation", "must be three rows of three");
          request.hasRotation = true;
          // Each row is read as a triple, so a bad entry is named by row and column, as in
          // rotation[1][2].
          for (std::size_t i = 0; i < 3; ++i) {
            request.rotation[i] = ParsePoint3(rotation[i], "rotation[" + std::to_string(i) + "]");
          }
        }
        *pRequest = request;
      },
      problem);
}

bool ParseValueRequest(const std::string& body, Point3* point, RequestError* problem) {
  return Parsed(
      [&] {
        const Json json = ParseObject(body);
        RejectUnknownFields(json, "", {"point"});
        if (!json.contains("point")) Refuse("point", "missing");
        *point = ParsePoint3(json["point"], "point");
      },
      problem);
}

bool ParseOpenRequest(const std::string& body, int seriesCount, int* pNumber, RequestError* problem) {
  return Parsed(
      [&] {
        const Json json = ParseObject(body);
        RejectUnknownFields(json, "", {"number"});
        if (!json.contains("number")) Refuse("number", "missing");
        // Has to come before WholeNumber, which casts its upper bound to unsigned: a negative
        // count would turn into a huge limit there.
        if (seriesCount < 1) Refuse("number", "the archive lists no series");
        *pNumber = WholeNumber(json["number"], "number", 1, seriesCount);
      },
      problem);
}

bool ParseSliceRequest(const std::string& body, const RequestLimits& limits, SliceRequest* pRequest,
                       RequestError* problem) {
  try {
    const Json json = ParseObject(body);
    RejectUnknownFields(json, "", {"index", "window"});
    SliceRequest request;
    if (!json.contains("index")) Refuse("index", "missing");
    const Json& index = json["index"];
    if (!index.is_number_integer()) Refuse("index", "must be a whole number");
    // Compared as the stored integer, so that no large value wraps into range.
    const bool isInside =
        index.is_number_unsigned()
            ? index.get<std::uint64_t>() < static_cast<std::uint64_t>(limits.sliceCount)
            : index.get<std::int64_t>() >= 0 && index.get<std::int64_t>() < limits.sliceCount;
    // With 40 slices the last index accepted is 39. A negative index is stored as signed and fails
    // the signed comparison.
    if (!isInside) Refuse("index", "must be from 0 to " + std::to_string(limits.sliceCount - 1));
    request.index = static_cast<int>(index.get<std::int64_t>());
    if (json.contains("window")) {
      request.hasWindow = true;
      request.window = ParseWindow(json["window"]);
    }
    *pRequest = request;
    return true;
  } catch (const Refusal& refusal) {
    *problem = refusal.error;
    return false;
  } catch (const nlohmann::json::exception&) {
    // The checks above keep every access in type; this is the net under them.
    *problem = {"body", "body: malformed request"};
    return false;
  }
}

bool ParseSectionRequest(const std::string& body, SectionRequest* pRequest, RequestError* problem) {
  try {
    const Json json = ParseObject(body);
    RejectUnknownFields(json, "", SectionFieldNames());
    *pRequest = SectionFields(json);
    return true;
  } catch (const Refusal& refusal) {
    *problem = refusal.error;
    return false;
  } catch (const nlohmann::json::exception&) {
    // The checks above keep every access in type; this is the net under them.
    *problem = {"body", "body: malformed request"};
    return false;
  }
}

bool ParseCrossSectionsRequest(const std::string& body, CrossSectionsRequest* pRequest,
                               RequestError* problem) {
  try {
    const Json json = ParseObject(body);
    std::vector<std::string> known = SectionFieldNames();
    // SectionFields does not look for unknown keys itself, so the list is first completed with the
    // two fields this request adds. This width is a top-level field, apart from window.width.
    known.insert(known.end(), {"step", "width"});
    RejectUnknownFields(json, "", known);
    CrossSectionsRequest request;
    request.section = SectionFields(json);
    if (!json.contains("step")) Refuse("step", "missing");
    if (!json.contains("width")) Refuse("width", "missing");
    request.step = PositiveNumber(json["step"], "step");
    request.width = PositiveNumber(json["width"], "width");
    *pRequest = request;
    return true;
  } catch (const Refusal& refusal) {
    *problem = refusal.error;
    return false;
  } catch (const nlohmann::json::exception&) {
    // The checks above keep every access in type; this is the net under them.
    *problem = {"body", "body: malformed request"};
    return false;
  }
}

}  // namespace mprview
