// The server on 127.0.0.1 at a free port, over the built-in phantom, asked
// through httplib's client as the page asks it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include <mpr/series/Assembly.h>
#include <mpr/series/Phantom.h>

#include "PngDecoding.h"
#include "SeriesVolume.h"
#include "Server.h"

namespace mprview {
namespace {

using Json = nlohmann::json;

class ServerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    mpr::series::Series series;
    std::string error;
    ASSERT_TRUE(
        mpr::series::AssembleSlices(mpr::series::MakeHeadPhantom(), "built-in phantom", &series, &error))
        << error;
    volume_ = MakeSeriesVolume(std::move(series), kDefaultRequestMemory, &error).release();
    ASSERT_NE(volume_, nullptr) << error;
    server_ = new Server(*volume_);
    ASSERT_TRUE(server_->Bind("127.0.0.1", 0, &error)) << error;
    thread_ = new std::thread([] { server_->Run(); });
    while (!server_->IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  static void TearDownTestSuite() {
    server_->Stop();
    thread_->join();
    delete thread_;
    delete server_;
    delete volume_;
  }

  static httplib::Client Client() {
    httplib::Client client("127.0.0.1", server_->Port());
    client.set_read_timeout(60);
    return client;
  }

  static httplib::Result Post(const std::string& path, const std::string& body) {
    return Client().Post(path.c_str(), body, "application/json");
  }

  static tagDecodedPng PostImage(const std::string& path, const std::string& body) {
    const httplib::Result result = Post(path, body);
    tagDecodedPng image;
    EXPECT_TRUE(result);
    if (!result) return image;
    EXPECT_EQ(result->status, 200) << result->body;
    EXPECT_EQ(result->get_header_value("Content-Type"), "image/png");
    EXPECT_TRUE(DecodePng(result->body, &image));
    return image;
  }

  static Json PostJson(const std::string& path, const std::string& body) {
    const httplib::Result result = Post(path, body);
    EXPECT_TRUE(result);
    if (!result) return Json();
    EXPECT_EQ(result->status, 200) << result->body;
    return Json::parse(result->body);
  }

  static Volume* volume_;
  static Server* server_;
  static std::thread* thread_;
};

Volume* ServerTest::volume_ = nullptr;
Server* ServerTest::server_ = nullptr;
std::thread* ServerTest::thread_ = nullptr;

// A horizontal line through the head, 200 px long.
const char* const kLine = R"("path": [[60, 160], [260, 160]])";

// The geometry is the phantom's: its size, spacing, positions and window.
TEST_F(ServerTest, SeriesGeometry) {
  const httplib::Result result = Client().Get("/api/series");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 200);
  const Json series = Json::parse(result->body);
  EXPECT_EQ(series["width"], 320);
  EXPECT_EQ(series["height"], 320);
  EXPECT_EQ(series["count"], 100);
  EXPECT_EQ(series["spacing"][0], 0.75);
  ASSERT_EQ(series["slice_positions"].size(), 100u);
  EXPECT_NEAR(series["slice_positions"][99].get<double>() - series["slice_positions"][0].get<double>(),
              99 * 2.25, 1e-9);
  EXPECT_EQ(series["window"]["center"], 40);
  EXPECT_EQ(series["window"]["width"], 100);
  EXPECT_TRUE(series["head_up_is_last"]);
}

// A slice comes back whole and windowed: the narrower window gives a
// harder picture, and the same request the same bytes.
TEST_F(ServerTest, SliceByIndexWindowed) {
  const tagDecodedPng plain = PostImage("/api/slice", R"({"index": 50})");
  EXPECT_EQ(plain.nWidth, 320);
  EXPECT_EQ(plain.nHeight, 320);
  const tagDecodedPng hard =
      PostImage("/api/slice", R"({"index": 50, "window": {"center": 40, "width": 1}})");
  ASSERT_EQ(hard.vecSamples.size(), plain.vecSamples.size());
  int extremes = 0;
  for (std::uint16_t grey : hard.vecSamples) extremes += grey == 0 || grey == 255;
  EXPECT_EQ(extremes, static_cast<int>(hard.vecSamples.size()));
  EXPECT_NE(hard.vecSamples, plain.vecSamples);
  EXPECT_EQ(Post("/api/slice", R"({"index": 50})")->body, Post("/api/slice", R"({"index": 50})")->body);
}

// The section's picture and its geometry agree in size; the columns lie on
// the line, evenly, with unit normals across it; rows run head up.
TEST_F(ServerTest, SectionAndItsGeometry) {
  const std::string body = std::string("{") + kLine + "}";
  const tagDecodedPng image = PostImage("/api/section", body);
  const Json geometry = PostJson("/api/section/geometry", body);
  ASSERT_EQ(geometry["width"], image.nWidth);
  ASSERT_EQ(geometry["height"], image.nHeight);
  // 200 px of 0.75 mm at a 0.75 mm step: 201 columns; 222.75 mm of stack.
  EXPECT_EQ(image.nWidth, 201);
  EXPECT_EQ(image.nHeight, 298);
  const Json& columns = geometry["columns"];
  ASSERT_EQ(columns.size(), 201u);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    EXPECT_NEAR(columns[c][0].get<double>(), 60.0 + static_cast<double>(c), 1e-9);
    EXPECT_NEAR(columns[c][1].get<double>(), 160.0, 1e-9);
    const Json& normal = geometry["normals"][c];
    EXPECT_NEAR(std::hypot(normal[0].get<double>(), normal[1].get<double>()), 1.0, 1e-12);
    EXPECT_NEAR(normal[0].get<double>(), 0.0, 1e-12);
  }
  EXPECT_GT(geometry["top_position"].get<double>(), geometry["bottom_position"].get<double>());
  EXPECT_EQ(Post("/api/section", body)->body, Post("/api/section", body)->body);
}

// Rows that fall on a slice repeat that slice's pixels under the line, in
// the same window: every third row of the head-up section (0.75 mm rows,
// 2.25 mm slices) is a row of the slice below the last by as many slices.
TEST_F(ServerTest, RowsOnSlicesRepeatTheSlice) {
  const std::string window = R"("window": {"center": 40, "width": 300})";
  const tagDecodedPng section = PostImage("/api/section", std::string("{") + kLine + ", " + window + "}");
  ASSERT_EQ(section.nWidth, 201);
  for (int j : {0, 20, 45, 70, 99}) {
    const tagDecodedPng slice =
        PostImage("/api/slice", "{\"index\": " + std::to_string(99 - j) + ", " + window + "}");
    ASSERT_EQ(slice.nWidth, 320);
    ASSERT_LT(3 * j, section.nHeight);
    for (int c = 0; c < section.nWidth; ++c) {
      ASSERT_EQ(section.vecSamples[static_cast<std::size_t>(3 * j * section.nWidth + c)],
                slice.vecSamples[static_cast<std::size_t>(160 * 320 + 60 + c)])
          << "row " << 3 * j << ", column " << c;
    }
  }
}

// A max slab is at least the min slab at every pixel and differs from the
// plain section; a smooth curve through three points is a section too.
TEST_F(ServerTest, SlabAndCurve) {
  const std::string line = std::string("{") + kLine;
  const tagDecodedPng plain = PostImage("/api/section", line + "}");
  const tagDecodedPng high = PostImage("/api/section", line + R"(, "slab": 5, "slab_mode": "max"})");
  const tagDecodedPng low = PostImage("/api/section", line + R"(, "slab": 5, "slab_mode": "min"})");
  ASSERT_EQ(high.vecSamples.size(), plain.vecSamples.size());
  ASSERT_EQ(low.vecSamples.size(), plain.vecSamples.size());
  for (std::size_t i = 0; i < plain.vecSamples.size(); ++i) {
    ASSERT_GE(high.vecSamples[i], low.vecSamples[i]) << "pixel " << i;
  }
  EXPECT_NE(high.vecSamples, plain.vecSamples);
  const Json slabGeometry = PostJson("/api/section/geometry", line + R"(, "slab": 5, "slab_mode": "max"})");
  EXPECT_EQ(slabGeometry["width"], high.nWidth);
  EXPECT_EQ(slabGeometry["height"], high.nHeight);
  EXPECT_EQ(slabGeometry["slab"], 5.0);
  const std::string curve = R"({"path": [[60, 200], [160, 100], [260, 200]], "mode": "smooth"})";
  const tagDecodedPng image = PostImage("/api/section", curve);
  const Json geometry = PostJson("/api/section/geometry", curve);
  EXPECT_EQ(geometry["width"], image.nWidth);
  EXPECT_GT(image.nWidth, 283);  // longer than the chord
}

// Cross-sections come side by side, one cut per step along the path, each
// centred on it and as wide as asked.
TEST_F(ServerTest, CrossSectionsAtStepAndWidth) {
  const std::string body = std::string("{") + kLine + R"(, "step": 15, "width": 30})";
  const tagDecodedPng image = PostImage("/api/cross-sections", body);
  const Json geometry = PostJson("/api/cross-sections/geometry", body);
  // 150 mm of path every 15 mm: 11 cuts of 30 mm at 0.75 mm, 41 columns.
  ASSERT_EQ(geometry["count"], 11);
  EXPECT_EQ(geometry["cut_width"], 41);
  EXPECT_EQ(image.nWidth, 11 * 41);
  EXPECT_EQ(image.nHeight, geometry["height"]);
  for (const Json& cut : geometry["cuts"]) {
    EXPECT_NEAR(cut["center"][1].get<double>(), 160.0, 1e-9);
    // Across the line: from 20 px above it to 20 px below, or the other way.
    EXPECT_NEAR(std::fabs(cut["end"][1].get<double>() - cut["start"][1].get<double>()), 40.0, 1e-9);
    EXPECT_NEAR(cut["start"][0].get<double>(), cut["center"][0].get<double>(), 1e-9);
  }
}

// Requests on many connections at once get the same bytes as one alone:
// the volume and the reformat calls share nothing between requests.
TEST_F(ServerTest, ConcurrentRequestsAgree) {
  const std::string body = R"({"path": [[40, 100], [280, 220], [200, 300]], "mode": "smooth", "slab": 3})";
  const std::string expected = Post("/api/section", body)->body;
  ASSERT_FALSE(expected.empty());
  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &body, &expected, &mismatches] {
      for (int i = 0; i < 5; ++i) {
        const httplib::Result result = Post("/api/section", body);
        mismatches[static_cast<std::size_t>(t)] +=
            !result || result->status != 200 || result->body != expected;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

// A connection that sends half a request, or announces a body it never
// sends, holds one worker at most; everybody else is answered meanwhile.
TEST_F(ServerTest, HalfRequestsDoNotStallOthers) {
  std::vector<int> sockets;
  for (const char* start : {"POST /api/section HTTP/1.1\r\nHost: 127.0.0.1\r\n",
                            "POST /api/section HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10000000000\r\n"
                            "Content-Type: application/json\r\n\r\n{\"path\""}) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server_->Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::send(fd, start, std::strlen(start), 0), static_cast<ssize_t>(std::strlen(start)));
    sockets.push_back(fd);
  }
  for (int i = 0; i < 10; ++i) {
    const httplib::Result result = Client().Get("/api/series");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
  }
  const tagDecodedPng image = PostImage("/api/section", std::string("{") + kLine + "}");
  EXPECT_EQ(image.nWidth, 201);
  for (int fd : sockets) ::close(fd);
}

struct BadRequestCase {
  const char* name;
  const char* path;
  std::string body;
  const char* field;
};

void PrintTo(const BadRequestCase& c, std::ostream* pOut) { *pOut << c.name; }

class ServerBadRequestTest : public ServerTest, public testing::WithParamInterface<BadRequestCase> {};

std::string LongPath(int points) {
  std::string path = R"({"path": [)";
  for (int i = 0; i < points; ++i) path += (i == 0 ? "[" : ",[") + std::to_string(i % 300) + ",10]";
  return path + "]}";
}

// Each class of bad request gets 400 and a JSON message naming the field,
// and the server goes on answering.
TEST_P(ServerBadRequestTest, Gets400NamingTheField) {
  const BadRequestCase& c = GetParam();
  const httplib::Result result = Client().Post(c.path, c.body, "application/json");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 400);
  EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
  const Json error = Json::parse(result->body);
  EXPECT_EQ(error["field"], c.field);
  const std::string message = error["error"].get<std::string>();
  EXPECT_EQ(message.rfind(std::string(c.field) + ": ", 0), 0u) << message;
  EXPECT_EQ(message.find(std::string(c.field) + ": " + c.field + ":"), std::string::npos) << message;
  // Counts read as counts: none wrapped into a negative, none of hundreds
  // of digits.
  int digits = 0;
  for (char ch : message) {
    digits = std::isdigit(static_cast<unsigned char>(ch)) ? digits + 1 : 0;
    ASSERT_LE(digits, 15) << message;
  }
  EXPECT_EQ(Client().Get("/api/series")->status, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, ServerBadRequestTest,
    testing::Values(
        BadRequestCase{"MalformedJson", "/api/section", R"({"path": [[1, 2], [3, 4]])", "body"},
        BadRequestCase{"UnknownField", "/api/section", R"({"path": [[1, 2], [3, 4]], "zoom": 2})", "zoom"},
        BadRequestCase{"NonFiniteNumber", "/api/section", R"({"path": [[1, 2], [3, 4e400]]})", "path[1][1]"},
        BadRequestCase{"PathTooLong", "/api/section", LongPath(kMaxPathPoints + 1), "path"},
        BadRequestCase{"BodyTooLarge", "/api/section", std::string(kMaxBodyBytes + 1, ' '), "body"},
        BadRequestCase{"ImageTooLarge", "/api/section",
                       R"({"path": [[0, 0], [319, 319]], "column_step": 0.001})", "image"},
        BadRequestCase{"SlabTooHeavy", "/api/section", R"({"path": [[0, 0], [319, 319]], "slab": 100000})",
                       "slab"},
        BadRequestCase{"SlabAbsurd", "/api/section", R"({"path": [[0, 0], [319, 319]], "slab": 1e300})",
                       "slab"},
        BadRequestCase{"CutAbsurd", "/api/cross-sections",
                       R"({"path": [[0, 0], [319, 319]], "step": 1, "width": 1e300})", "width"},
        BadRequestCase{"TooManyCuts", "/api/cross-sections",
                       R"({"path": [[0, 0], [319, 319]], "step": 0.0001, "width": 40})", "step"},
        BadRequestCase{"CutTooWide", "/api/cross-sections",
                       R"({"path": [[0, 0], [319, 319]], "step": 1, "width": 1e6})", "width"},
        BadRequestCase{"ColumnStepTiny", "/api/section",
                       R"({"path": [[0, 0], [100, 0]], "column_step": 1e-300})", "column_step"},
        BadRequestCase{"PathOfOnePlace", "/api/section", R"({"path": [[5, 5], [5, 5], [5, 5]]})", "path"},
        BadRequestCase{"PathFarAway", "/api/section", R"({"path": [[-1e300, 0], [1e300, 0]]})", "image"},
        BadRequestCase{"SliceIndexOutside", "/api/slice", R"({"index": 100})", "index"},
        BadRequestCase{"CutWidthMissing", "/api/cross-sections/geometry",
                       R"({"path": [[1, 2], [3, 4]], "step": 2})", "width"}),
    [](const testing::TestParamInfo<BadRequestCase>& info) { return std::string(info.param.name); });

// The page and its two assets are served with their types; nothing else is,
// whatever file name a request spells.
TEST_F(ServerTest, PageAndAssetsOnly) {
  httplib::Client client = Client();
  const httplib::Result page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "Text/html; charset=utf-8");
  EXPECT_NE(page->body.find("viewer.js"), std::string::npos);
  EXPECT_EQ(client.Get("/index.html")->body, page->body);
  const httplib::Result script = client.Get("/viewer.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->get_header_value("Content-Type"), "Text/javascript; charset=utf-8");
  EXPECT_NE(script->body.find("/api/section"), std::string::npos);
  EXPECT_EQ(client.Get("/viewer.css")->get_header_value("Content-Type"), "Text/css; charset=utf-8");
  for (const char* path : {"/../CMakeLists.txt", "/web/index.html", "/etc/passwd", "/%2e%2e/Server.cpp",
                           "/viewer.js/", "/EmbedAssets.cmake"}) {
    const httplib::Result result = client.Get(path);
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(result->status, 404) << path;
    EXPECT_EQ(Json::parse(result->body)["field"], "url") << path;
  }
}

// Bound to loopback, the server refuses a request whose Host names another
// machine, as a page of another site reaching it by DNS rebinding would.
TEST_F(ServerTest, RefusesForeignHostOnLoopback) {
  httplib::Client client = Client();
  const httplib::Result foreign = client.Get("/api/series", {{"Host", "attacker.example:8765"}});
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
  EXPECT_EQ(Json::parse(foreign->body)["field"], "Host");
  const httplib::Result local = client.Get("/api/series", {{"Host", "localhost:8765"}});
  ASSERT_TRUE(local);
  EXPECT_EQ(local->status, 200);
}

}  // namespace
}  // namespace mprview
