#include "Server.h"

#include <httplib.h>
#include <malloc.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <mpr/reformat/LinkedViews.h>
#include <mpr/series/PngWriting.h>

#include "ConnectionThreads.h"
#include "LatestRequests.h"
#include "RequestSlots.h"
#include "WebAssets.h"

namespace mprview {
namespace {

using Json = nlohmann::json;

// How long a client may keep a connection waiting between reads or writes.
// A client that trickles faster holds its connection's thread, and only that.
constexpr time_t kSocketTimeoutSeconds = 5;

// How long an idle kept-alive connection stays open. Stopping waits for
// these, so it is short; a browser reconnects on loopback at no cost.
constexpr time_t kKeepAliveSeconds = 1;

// httplib compresses a body of exactly "application/json" (brotli whenever
// the browser offers it, 30 ms for a geometry on loopback, where sending
// it plain takes under one); with its charset it goes as it is.
constexpr const char* kJsonType = "application/json; charset=utf-8";

void SendJson(httplib::Response& res, int status, const Json& json) {
  res.status = status;
  res.set_content(json.dump(), kJsonType);
}

void SendError(httplib::Response& res, int status, const RequestError& error) {
  SendJson(res, status, Json{{"error", error.message}, {"field", error.field}});
}

// A picture and its geometry in one answer, made by one computation: the
// geometry's JSON length, the picture's width and its height, each as 4
// bytes little-endian, then the JSON, then the grey pixels row by row.
// On loopback sending them costs less than a tenth of encoding a PNG, which
// took as long as the reformat call itself.
constexpr const char* kPictureType = "application/vnd.mpr-view.picture";

void SendPicture(httplib::Response& res, const GreyImage& image, const Json& geometry) {
  const std::string json = geometry.dump();
  std::string body;
  body.reserve(12 + json.size() + image.pixels.size());
  for (const std::uint32_t word :
       {static_cast<std::uint32_t>(json.size()), static_cast<std::uint32_t>(image.width),
        static_cast<std::uint32_t>(image.height)}) {
    for (int i = 0; i < 4; ++i) body += static_cast<char>((word >> (8 * i)) & 0xFFu);
  }
  body += json;
  body.append(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size());
  res.status = 200;
  res.set_content(body, kPictureType);
}

void SendImage(httplib::Response& res, const GreyImage& image) {
  mpr::series::PngPicture picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.samples = image.pixels.data();
  picture.effort = mpr::series::PngEffort::kFast;
  std::string png;
  std::string reason;
  if (!mpr::series::EncodePng(picture, &png, &reason)) {
    SendError(res, 500, {"image", "image: " + reason});
    return;
  }
  res.status = 200;
  res.set_content(png, "image/png");
}

Json PointJson(const Point2& point) { return Json::array({point.x, point.y}); }

Json PointsJson(const std::vector<Point2>& points) {
  // Starts as an array explicitly, so that no points give [] and not null.
  Json json = Json::array();
  for (const Point2& point : points) json.push_back(PointJson(point));
  return json;
}

Json SeriesJson(const SeriesInfo& info) {
  return Json{{"source", info.source},
              {"width", info.width},
              {"height", info.height},
              {"count", info.count},
              {"spacing", {info.spacingX, info.spacingY}},
              {"slice_positions", info.slicePositions},
              {"window", {{"center", info.window.center}, {"width", info.window.width}}},
              {"head_up_is_last", info.headUpIsLast},
              {"has_patient_frame", info.hasPatientFrame},
              {"patient_center", {info.patientCenter.x, info.patientCenter.y, info.patientCenter.z}},
              {"patient_extent", {info.patientExtent.x, info.patientExtent.y, info.patientExtent.z}},
              {"patient_origin", {info.patientOrigin.x, info.patientOrigin.y, info.patientOrigin.z}},
              {"slice_normal", {info.sliceNormal.x, info.sliceNormal.y, info.sliceNormal.z}},
              {"row_direction", {info.rowDirection.x, info.rowDirection.y, info.rowDirection.z}},
              {"column_direction", {info.columnDirection.x, info.columnDirection.y, info.columnDirection.z}},
              {"finest_step", info.finestStep},
              {"unit", info.unit},
              {"max_path_points", kMaxPathPoints},
              {"max_image_pixels", kMaxImagePixels}};
}

Json SectionJson(const SectionGeometry& geometry) {
  return Json{{"width", geometry.width},
              {"height", geometry.height},
              {"column_step", geometry.columnStep},
              {"row_pitch", geometry.rowPitch},
              {"columns", PointsJson(geometry.columns)},
              {"normals", PointsJson(geometry.normals)},
              {"top_position", geometry.topPosition},
              {"bottom_position", geometry.bottomPosition},
              {"slab", geometry.slab}};
}

Json CrossSectionsJson(const CrossSectionsGeometry& geometry) {
  Json cuts = Json::array();
  for (const CutGeometry& cut : geometry.cuts) {
    cuts.push_back(Json{{"center", PointJson(cut.center)},
                        {"direction", PointJson(cut.direction)},
                        {"start", PointJson(cut.start)},
                        {"end", PointJson(cut.end)}});
  }
  return Json{{"count", geometry.cuts.size()},  {"cut_width", geometry.cutWidth},
              {"height", geometry.height},      {"column_step", geometry.columnStep},
              {"row_pitch", geometry.rowPitch}, {"cuts", cuts}};
}

Json PlaneJson(const PlaneGeometry& geometry) {
  Json affine = Json::array();
  for (const auto& row : geometry.affine) affine.push_back({row[0], row[1], row[2], row[3]});
  return Json{{"width", geometry.width},
              {"height", geometry.height},
              {"spacing", geometry.spacing},
              {"affine", affine},
              {"slab", geometry.slab}};
}

Json Vec3Json(const mpr::reformat::Vec3& a) { return Json::array({a.x, a.y, a.z}); }

Json ViewsJson(const mpr::reformat::LinkedViews& views) {
  static const char* const kNames[] = {"axial", "coronal", "sagittal"};
  Json json = Json::object();
  for (int a = 0; a < 3; ++a) {
    const mpr::reformat::ViewPlane& plane = views.planes[a];
    Json cuts = Json::object();
    for (int b = 0; b < 3; ++b) {
      if (a == b) continue;
      const mpr::reformat::CrossLine& cut = views.cuts[a][b];
      cuts[kNames[b]] = Json{{"point", Vec3Json(cut.point)},
                             {"direction", Vec3Json(cut.direction)},
                             {"along_u", cut.alongU},
                             {"along_v", cut.alongV}};
    }
    json[kNames[a]] = Json{{"center", Vec3Json(plane.center)},
                           {"u", Vec3Json(plane.u)},
                           {"v", Vec3Json(plane.v)},
                           {"normal", Vec3Json(plane.normal)},
                           {"cuts", cuts}};
  }
  return json;
}

void SendRefusal(httplib::Response& res, const RequestError& error) {
  if (error.fault == Fault::memory) {
    // The same request may well succeed once others are done.
    res.set_header("Retry-After", "1");
    SendError(res, 503, error);
  } else {
    SendError(res, 400, error);
  }
}

// What a computed request's answer holds: the grey image, its geometry as
// JSON, or both (one binary answer).
enum class Answer { Image, Geometry, Picture };

// Parses a request, computes it on the volume (drawing nothing where only
// the geometry is asked for) and sends the answer; a refusal names its field.
template <class Request, class Geometry>
void AnswerComputed(const Volume& volume, const httplib::Request& req, httplib::Response& res, Answer answer,
                    bool (*parse)(const std::string&, Request*, RequestError*),
                    bool (Volume::*compute)(const Request&, GreyImage*, Geometry*, RequestError*) const,
                    Json (*toJson)(const Geometry&)) {
  Request request;
  RequestError error;
  GreyImage image;
  Geometry geometry;
  if (!parse(req.body, &request, &error) ||
      !(volume.*compute)(request, answer == Answer::Geometry ? nullptr : &image, &geometry, &error)) {
    SendRefusal(res, error);
    return;
  }
  if (answer == Answer::Image) {
    SendImage(res, image);
  } else if (answer == Answer::Geometry) {
    SendJson(res, 200, toJson(geometry));
  } else {
    SendPicture(res, image, toJson(geometry));
  }
}

// A header's value for a message: one line, and not longer than a reader
// wants to see.
std::string Quoted(const std::string& value) {
  std::string text;
  for (char c : value.substr(0, 100)) text += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
  return "\"" + text + (value.size() > 100 ? "...\"" : "\"");
}

// Every POST of the API carries JSON; anything else (a form, or text/plain,
// which a page of any site may post without asking) gets 415.
bool HasJsonBody(const httplib::Request& req, httplib::Response& res) {
  if (IsJsonContentType(req.get_header_value("Content-Type"))) return true;
  SendError(
      res, 415,
      {"Content-Type", "Content-Type: send the body as application/json, not " +
                           (req.has_header("Content-Type") ? Quoted(req.get_header_value("Content-Type"))
                                                           : std::string("without a type"))});
  return false;
}

}  // namespace

void ReturnLargeBlocksWhenFreed() {
#ifdef __GLIBC__
  // A fixed threshold also stops glibc from raising it after each free of
  // a mapped block, which would send the next large block to an arena.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

struct Server::Impl {
  Impl(std::shared_ptr<const Volume> volumeIn, SeriesArchive archiveIn, ServerSettings settingsIn)
      : current(std::move(volumeIn)),
        archive(std::move(archiveIn)),
        settings(std::move(settingsIn)),
        rules("127.0.0.1", settings.allowHosts),
        slots(settings.pictureSlots, settings.slotWait) {}

  // False with 403 for a request addressed to a name the server was not
  // told of, or sent by a page of another origin.
  bool Admits(const httplib::Request& req, httplib::Response& res) const {
    const std::string host = req.get_header_value("Host");
    if (!rules.AllowsHost(host)) {
      SendError(res, 403,
                {"Host", "Host: the viewer answers only requests addressed to " + rules.AllowedNames() +
                             ", not " + Quoted(host) + " (--allow-host adds a name)"});
      return false;
    }
    if (req.has_header("Origin") && !HostRules::IsOwnOrigin(req.get_header_value("Origin"), host)) {
      SendError(res, 403,
                {"Origin", "Origin: the viewer answers only its own page, not one from " +
                               Quoted(req.get_header_value("Origin"))});
      return false;
    }
    return true;
  }

  // A handler behind the checks: Admits, for a POST a JSON body, and for a
  // picture its turn, 503 when none came in time.
  httplib::Server::Handler Checked(httplib::Server::Handler handler, bool takesTurn) {
    return
        [this, handler = std::move(handler), takesTurn](const httplib::Request& req, httplib::Response& res) {
          if (!Admits(req, res) || (req.method == "POST" && !HasJsonBody(req, res))) return;
          if (!takesTurn) {
            handler(req, res);
            return;
          }
          // The page numbers the requests of each stream (X-Stream, X-Request).
          const std::string stream = req.get_header_value("X-Stream").substr(0, 64);
          const std::uint64_t number = std::strtoull(req.get_header_value("X-Request").c_str(), nullptr, 10);
          if (!stream.empty()) latest.Arrived(stream, number);
          const RequestSlots::Turn turn = slots.Take();
          if (!turn) {
            res.set_header("Retry-After", "1");
            SendError(res, 503,
                      {"request", "request: the viewer is busy with " +
                                      std::to_string(settings.pictureSlots) + " other pictures; try again"});
            return;
          }
          if (!stream.empty() && latest.IsOvertaken(stream, number)) {
            SendError(res, 409, {"request", "request: overtaken by a newer one of its stream"});
            return;
          }
          handler(req, res);
        };
  }

  // The series shown now; a request holds it until it is answered.
  std::shared_ptr<const Volume> Current() const {
    const std::lock_guard<std::mutex> lock(currentMutex);
    return current;
  }

  void Open(std::shared_ptr<const Volume> volume) {
    const std::lock_guard<std::mutex> lock(currentMutex);
    current = std::move(volume);
  }

  mutable std::mutex currentMutex;
  std::shared_ptr<const Volume> current;
  std::mutex openMutex;  // one series opened at a time
  SeriesArchive archive;
  LatestRequests latest;
  const ServerSettings settings;
  HostRules rules;  // set again by Bind, for the address bound
  RequestSlots slots;
  httplib::Server http;
  int port = 0;
};

Server::Server(const Volume& volume, ServerSettings settings)
    : Server(std::shared_ptr<const Volume>(&volume, [](const Volume*) {}), SeriesArchive(),
             std::move(settings)) {}

Server::Server(std::shared_ptr<const Volume> volume, SeriesArchive archive, ServerSettings settings)
    : impl_(std::make_unique<Impl>(std::move(volume), std::move(archive), std::move(settings))) {
  httplib::Server& http = impl_->http;
  Impl* impl = impl_.get();

  http.set_payload_max_length(kMaxBodyBytes);
  // Headers and body go out in separate writes; without this, Nagle's rule
  // and the peer's delayed acknowledgement hold each answer back 40 ms.
  http.set_tcp_nodelay(true);
  http.set_read_timeout(kSocketTimeoutSeconds);
  http.set_write_timeout(kSocketTimeoutSeconds);
  http.set_keep_alive_timeout(kKeepAliveSeconds);
  http.set_keep_alive_max_count(1000);
  http.set_default_headers({{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});
  const std::size_t maxConnections = impl_->settings.maxConnections;
  http.new_task_queue = [maxConnections] { return new ConnectionThreads(maxConnections); };

  // Requests without a body are checked before anything else is read. One
  // with a body is read first and checked by its handler (or the error
  // handler): httplib would read a body left unread as the next request.
  http.set_pre_routing_handler([impl](const httplib::Request& req, httplib::Response& res) {
    const bool hasBody =
        req.has_header("Transfer-Encoding") || req.get_header_value<std::uint64_t>("Content-Length") > 0;
    if (!hasBody && !impl->Admits(req, res)) return httplib::Server::HandlerResponse::Handled;
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Called for every answer of status 400 and above; those the handlers
  // wrote keep their own message, httplib's own refusals get one in JSON.
  http.set_error_handler(
      httplib::Server::HandlerWithResponse([impl](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        if (!impl->Admits(req, res)) return httplib::Server::HandlerResponse::Handled;
        if ((res.status == 413 || res.status == 400) && req.method == "POST" &&
            !IsJsonContentType(req.get_header_value("Content-Type"))) {
          // httplib parses form and multipart bodies itself, and refuses those
          // it cannot (forms over 8 KiB) before a handler sees them.
          res.status = 415;
          HasJsonBody(req, res);
        } else if (res.status == 413) {
          SendError(res, 400, {"body", "body: larger than " + std::to_string(kMaxBodyBytes) + " bytes"});
        } else if (res.status == 414) {
          SendError(res, 400, {"url", "url: too long"});
        } else if (res.status == 404) {
          SendError(res, 404, {"url", "url: no page or API call " + req.path.substr(0, 200)});
        } else {
          SendError(res, res.status,
                    {"request", res.status == 400
                                    ? std::string("request: not a well-formed HTTP request")
                                    : "request: refused with HTTP status " + std::to_string(res.status)});
        }
        return httplib::Server::HandlerResponse::Handled;
      }));

  http.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr pException) {
        try {
          std::rethrow_exception(std::move(pException));
        } catch (const std::bad_alloc&) {
          SendError(res, 503, {"request", "request: out of memory"});
        } catch (const std::exception& exception) {
          SendError(res, 500, {"request", std::string("request: ") + exception.what()});
        } catch (...) {
          SendError(res, 500, {"request", "request: failed"});
        }
      });

  // Pictures take a turn; the page, the series and a slice (cheap, and
  // asked for at every turn of the wheel) do not.
  const auto plain = [impl](httplib::Server::Handler handler) {
    return impl->Checked(std::move(handler), false);
  };
  const auto picture = [impl](httplib::Server::Handler handler) {
    return impl->Checked(std::move(handler), true);
  };

  http.Get(R"(/(|index\.html|viewer\.js|views\.js|viewer\.css))",
           plain([](const httplib::Request& req, httplib::Response& res) {
             const WebAsset* asset = FindWebAsset(req.path);
             if (asset == nullptr) {
               SendError(res, 404, {"url", "url: no page " + req.path});
               return;
             }
             // httplib compresses every "text/" body, with brotli whenever the
             // browser offers it; a media type's name is case-insensitive, and
             // "Text/" is one httplib does not take for text.
             std::string type = asset->contentType;
             if (type.rfind("text/", 0) == 0) type[0] = 'T';
             res.set_content(reinterpret_cast<const char*>(asset->data), asset->size, type);
             res.set_header("Content-Security-Policy", "default-src 'self'; img-src 'self' blob: data:");
           }));

  http.Get("/api/series", plain([impl](const httplib::Request&, httplib::Response& res) {
             SendJson(res, 200, SeriesJson(impl->Current()->Info()));
           }));

  http.Post("/api/slice", plain([impl](const httplib::Request& req, httplib::Response& res) {
              const std::shared_ptr<const Volume> pVolume = impl->Current();
              SliceRequest request;
              RequestError error;
              GreyImage image;
              if (!ParseSliceRequest(req.body, {pVolume->Info().count}, &request, &error) ||
                  !pVolume->Slice(request, &image, &error)) {
                SendRefusal(res, error);
                return;
              }
              SendImage(res, image);
            }));

  // Sections, cross-sections and planes: the grey picture, its geometry
  // alone (nothing drawn), or both from one computation.
  const auto computed = [impl, picture](Answer answer, auto parse, auto compute, auto toJson) {
    return picture(
        [impl, answer, parse, compute, toJson](const httplib::Request& req, httplib::Response& res) {
          AnswerComputed(*impl->Current(), req, res, answer, parse, compute, toJson);
        });
  };
  http.Post("/api/section", computed(Answer::Image, &ParseSectionRequest, &Volume::Section, &SectionJson));
  http.Post("/api/section/geometry",
            computed(Answer::Geometry, &ParseSectionRequest, &Volume::Section, &SectionJson));
  http.Post("/api/section/picture",
            computed(Answer::Picture, &ParseSectionRequest, &Volume::Section, &SectionJson));
  http.Post("/api/cross-sections",
            computed(Answer::Image, &ParseCrossSectionsRequest, &Volume::CrossSections, &CrossSectionsJson));
  http.Post("/api/cross-sections/geometry", computed(Answer::Geometry, &ParseCrossSectionsRequest,
                                                     &Volume::CrossSections, &CrossSectionsJson));
  http.Post("/api/cross-sections/picture", computed(Answer::Picture, &ParseCrossSectionsRequest,
                                                    &Volume::CrossSections, &CrossSectionsJson));
  http.Post("/api/plane", computed(Answer::Picture, &ParsePlaneRequest, &Volume::Plane, &PlaneJson));

  // The three linked views' planes and crosshair lines: arithmetic alone.
  http.Post("/api/views", plain([](const httplib::Request& req, httplib::Response& res) {
              namespace rf = mpr::reformat;
              ViewsRequest request;
              RequestError error;
              if (!ParseViewsRequest(req.body, &request, &error)) {
                SendRefusal(res, error);
                return;
              }
              std::optional<rf::Rotation> rotation;
              if (request.hasRotation) {
                rotation.emplace();
                for (int i = 0; i < 3; ++i) {
                  rotation->rows[i] = {request.rotation[i].x, request.rotation[i].y, request.rotation[i].z};
                }
              }
              rf::LinkedViews views;
              const rf::Status status =
                  rf::OrthogonalViews({request.point.x, request.point.y, request.point.z}, rotation, &views);
              if (!status.ok()) {
                const std::string field = std::string(status.argument) == "point" ? "point" : "rotation";
                SendError(res, 400, {field, field + ": " + status.Reason()});
                return;
              }
              SendJson(res, 200, ViewsJson(views));
            }));

  // A point's value, for the hover readout and point measurements: one
  // sample, so no turn.
  http.Post("/api/value", plain([impl](const httplib::Request& req, httplib::Response& res) {
              const std::shared_ptr<const Volume> pVolume = impl->Current();
              Point3 point;
              RequestError error;
              if (!ParseValueRequest(req.body, &point, &error)) {
                SendRefusal(res, error);
                return;
              }
              double value = 0.0;
              const bool inside = pVolume->ValueAt(point, &value);
              SendJson(res, 200,
                       Json{{"inside", inside},
                            {"value", inside ? Json(value) : Json()},
                            {"unit", pVolume->Info().unit}});
            }));

  http.Get("/api/archive", plain([impl](const httplib::Request&, httplib::Response& res) {
             Json series = Json::array();
             for (std::size_t i = 0; i < impl->archive.lines.size(); ++i) {
               series.push_back(Json{{"number", i + 1}, {"line", impl->archive.lines[i]}});
             }
             SendJson(res, 200, Json{{"series", series}});
           }));

  // Opening reads a whole series: one at a time, and a POST, as it changes
  // what every later request sees.
  http.Post("/api/archive/open", plain([impl](const httplib::Request& req, httplib::Response& res) {
              const SeriesArchive& archive = impl->archive;
              int number = 0;
              RequestError error;
              if (!ParseOpenRequest(req.body, archive.open ? static_cast<int>(archive.lines.size()) : 0,
                                    &number, &error)) {
                SendRefusal(res, error);
                return;
              }
              const std::lock_guard<std::mutex> lock(impl->openMutex);
              std::string reason;
              std::unique_ptr<Volume> volume = archive.open(number, &reason);
              if (!volume) {
                SendError(
                    res, 422,
                    {"number", "number: series " + std::to_string(number) + " cannot be shown: " + reason});
                return;
              }
              std::shared_ptr<const Volume> shown(std::move(volume));
              impl->Open(shown);
              SendJson(res, 200, SeriesJson(shown->Info()));
            }));
}

// Stop() does not wait for Run() to return, so a thread that is in Run() has to be joined before
// the server is destroyed.
Server::~Server() { Stop(); }

bool Server::Bind(const std::string& host, int port, std::string* error) {
  impl_->rules = HostRules(host, impl_->settings.allowHosts);
  if (port == 0) {
    impl_->port = impl_->http.bind_to_any_port(host);
    if (impl_->port <= 0) {
      *error = "cannot listen on " + host + " at any port";
      return false;
    }
    return true;
  }
  if (!impl_->http.bind_to_port(host, port)) {
    *error =
        "cannot listen on " + host + " port " + std::to_string(port) + " (in use, or not an address here)";
    return false;
  }
  impl_->port = port;
  return true;
}

int Server::Port() const { return impl_->port; }

bool Server::IsRunning() const { return impl_->http.is_running(); }

bool Server::Run() { return impl_->http.listen_after_bind(); }

void Server::Stop() {
  // The test lets the destructor call this again after an explicit Stop(), or when Run() was never
  // called.
  if (impl_->http.is_running()) impl_->http.stop();
}

}  // namespace mprview
