#include "Server.h"

#include <httplib.h>

#include <cctype>
#include <exception>
#include <new>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>
#include <vector>

#include <mpr/series/PngWriting.h>

#include "WebAssets.h"

namespace mprview {
namespace {

using Json = nlohmann::json;

// How long a slow client may hold a connection between reads or writes;
// with the worker count this bounds what idle connections can take.
constexpr time_t kSocketTimeoutSeconds = 5;

// How long an idle kept-alive connection stays open. Stopping waits for
// these, so it is short; a browser reconnects on loopback at no cost.
constexpr time_t kKeepAliveSeconds = 1;

void SendJson(httplib::Response& res, int status, const Json& json) {
  res.status = status;
  res.set_content(json.dump(), "application/json");
}

void SendError(httplib::Response& res, int status, const RequestError& error) {
  SendJson(res, status, Json{{"error", error.message}, {"field", error.field}});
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

// The host part of a Host header: "127.0.0.1:8765" and "[::1]:8765" give
// "127.0.0.1" and "::1".
std::string HostName(const std::string& header) {
  if (!header.empty() && header[0] == '[') {
    const std::size_t close = header.find(']');
    return close == std::string::npos ? std::string() : header.substr(1, close - 1);
  }
  return header.substr(0, header.find(':'));
}

}  // namespace

bool IsLoopbackAddress(const std::string& address) {
  std::string lower;
  for (char c : address) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "localhost" || lower == "::1" || lower == "0:0:0:0:0:0:0:1") return true;
  // 127.0.0.0/8 in dotted decimal, four parts of at most three digits.
  int parts = 0;
  std::size_t start = 0;
  while (start <= lower.size()) {
    const std::size_t dot = std::min(lower.find('.', start), lower.size());
    const std::string part = lower.substr(start, dot - start);
    if (part.empty() || part.size() > 3) return false;
    for (char c : part) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    if (std::stoi(part) > 255 || (parts == 0 && part != "127")) return false;
    ++parts;
    start = dot + 1;
  }
  return parts == 4;
}

struct Server::Impl {
  explicit Impl(const Volume& volumeIn) : volume(volumeIn) {}
  const Volume& volume;
  httplib::Server http;
  bool loopbackOnly = true;
  int port = 0;
};

Server::Server(const Volume& volume) : impl_(std::make_unique<Impl>(volume)) {
  httplib::Server& http = impl_->http;
  const Volume* pVolume = &volume;
  Impl* pImpl = impl_.get();

  http.set_payload_max_length(kMaxBodyBytes);
  // Headers and body go out in separate writes; without this, Nagle's rule
  // and the peer's delayed acknowledgement hold each answer back 40 ms.
  http.set_tcp_nodelay(true);
  http.set_read_timeout(kSocketTimeoutSeconds);
  http.set_write_timeout(kSocketTimeoutSeconds);
  http.set_keep_alive_timeout(kKeepAliveSeconds);
  http.set_keep_alive_max_count(1000);
  http.set_default_headers({{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});
  const unsigned workers = std::max(4u, std::thread::hardware_concurrency());
  http.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };

  http.set_pre_routing_handler([pImpl](const httplib::Request& req, httplib::Response& res) {
    if (pImpl->loopbackOnly && !IsLoopbackAddress(HostName(req.get_header_value("Host")))) {
      SendError(res, 403,
                {"Host", "Host: the viewer answers only requests addressed to the loopback address"});
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Called for every answer of status 400 and above; those the handlers
  // wrote keep their own message, httplib's own refusals get one in JSON.
  http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req,
                                                                 httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    if (res.status == 413 && req.get_header_value("Content-Type") == "application/x-www-form-urlencoded" &&
        req.get_header_value<std::uint64_t>("Content-Length") <= kMaxBodyBytes) {
      // httplib parses form bodies as forms and caps them at 8 KiB;
      // curl -d sends JSON under that type unless told otherwise.
      SendError(res, 400,
                {"Content-Type",
                 "Content-Type: send the body as application/json (form-encoded bodies are "
                 "refused over 8192 bytes)"});
    } else if (res.status == 413) {
      SendError(res, 400, {"body", "body: larger than " + std::to_string(kMaxBodyBytes) + " bytes"});
    } else if (res.status == 414) {
      SendError(res, 400, {"url", "url: too long"});
    } else if (res.status == 404) {
      SendError(res, 404, {"url", "url: no page or API call " + req.path.substr(0, 200)});
    } else {
      SendError(
          res, res.status,
          {"request", res.status == 400 ? std::string("request: not a well-formed HTTP request")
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

  http.Get(R"(/(|index\.html|viewer\.js|viewer\.css))",
           [](const httplib::Request& req, httplib::Response& res) {
             const WebAsset* pAsset = FindWebAsset(req.path);
             if (pAsset == nullptr) {
               SendError(res, 404, {"url", "url: no page " + req.path});
               return;
             }
             res.set_content(reinterpret_cast<const char*>(pAsset->data), pAsset->size, pAsset->contentType);
             res.set_header("Content-Security-Policy", "default-src 'self'; img-src 'self' blob: data:");
           });

  http.Get("/api/series", [pVolume](const httplib::Request&, httplib::Response& res) {
    SendJson(res, 200, SeriesJson(pVolume->Info()));
  });

  http.Post("/api/slice", [pVolume](const httplib::Request& req, httplib::Response& res) {
    SliceRequest request;
    RequestError error;
    GreyImage image;
    if (!ParseSliceRequest(req.body, {pVolume->Info().count}, &request, &error) ||
        !pVolume->Slice(request, &image, &error)) {
      SendError(res, 400, error);
      return;
    }
    SendImage(res, image);
  });

  http.Post("/api/section", [pVolume](const httplib::Request& req, httplib::Response& res) {
    SectionRequest request;
    RequestError error;
    GreyImage image;
    SectionGeometry geometry;
    if (!ParseSectionRequest(req.body, &request, &error) ||
        !pVolume->Section(request, &image, &geometry, &error)) {
      SendError(res, 400, error);
      return;
    }
    SendImage(res, image);
  });

  http.Post("/api/section/geometry", [pVolume](const httplib::Request& req, httplib::Response& res) {
    SectionRequest request;
    RequestError error;
    SectionGeometry geometry;
    if (!ParseSectionRequest(req.body, &request, &error) ||
        !pVolume->Section(request, nullptr, &geometry, &error)) {
      SendError(res, 400, error);
      return;
    }
    SendJson(res, 200, SectionJson(geometry));
  });

  http.Post("/api/cross-sections", [pVolume](const httplib::Request& req, httplib::Response& res) {
    CrossSectionsRequest request;
    RequestError error;
    GreyImage image;
    CrossSectionsGeometry geometry;
    if (!ParseCrossSectionsRequest(req.body, &request, &error) ||
        !pVolume->CrossSections(request, &image, &geometry, &error)) {
      SendError(res, 400, error);
      return;
    }
    SendImage(res, image);
  });

  http.Post("/api/cross-sections/geometry", [pVolume](const httplib::Request& req, httplib::Response& res) {
    CrossSectionsRequest request;
    RequestError error;
    CrossSectionsGeometry geometry;
    if (!ParseCrossSectionsRequest(req.body, &request, &error) ||
        !pVolume->CrossSections(request, nullptr, &geometry, &error)) {
      SendError(res, 400, error);
      return;
    }
    SendJson(res, 200, CrossSectionsJson(geometry));
  });
}

Server::~Server() { Stop(); }

bool Server::Bind(const std::string& host, int port, std::string* pError) {
  impl_->loopbackOnly = IsLoopbackAddress(host);
  if (port == 0) {
    impl_->port = impl_->http.bind_to_any_port(host);
    if (impl_->port <= 0) {
      *pError = "cannot listen on " + host + " at any port";
      return false;
    }
    return true;
  }
  if (!impl_->http.bind_to_port(host, port)) {
    *pError =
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
  if (impl_->http.is_running()) impl_->http.stop();
}

}  // namespace mprview
