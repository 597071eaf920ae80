// The answers that carry a picture with its geometry, planes at any angle,
// the linked views, requests overtaken in their stream, and another series
// opened from the archive: the server on 127.0.0.1 over the phantom.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include <mpr/series/Assembly.h>
#include <mpr/series/Phantom.h>

#include "LatestRequests.h"
#include "PngDecoding.h"
#include "SeriesVolume.h"
#include "Server.h"

namespace mprview {
namespace {

using Json = nlohmann::json;

std::unique_ptr<Volume> PhantomVolume() {
  mpr::series::Series series;
  std::string error;
  EXPECT_TRUE(
      mpr::series::AssembleSlices(mpr::series::MakeHeadPhantom(), "built-in phantom", &series, &error))
      << error;
  std::unique_ptr<Volume> volume = MakeSeriesVolume(std::move(series), kDefaultRequestMemory, &error);
  EXPECT_NE(volume, nullptr) << error;
  return volume;
}

struct Picture {
  Json geometry;
  int width = 0;
  int height = 0;
  std::vector<std::uint16_t> grey;  // as the PNG decoder gives samples
};

std::uint32_t WordAt(const std::string& body, std::size_t at) {
  std::uint32_t word = 0;
  for (int i = 0; i < 4; ++i)
    word |= static_cast<std::uint32_t>(static_cast<unsigned char>(body[at + i])) << (8 * i);
  return word;
}

// The body split as the page splits it; false unless it is whole.
bool SplitPicture(const std::string& body, Picture* pPicture) {
  if (body.size() < 12) return false;
  const std::size_t length = WordAt(body, 0);
  pPicture->width = static_cast<int>(WordAt(body, 4));
  pPicture->height = static_cast<int>(WordAt(body, 8));
  const std::size_t pixels =
      static_cast<std::size_t>(pPicture->width) * static_cast<std::size_t>(pPicture->height);
  if (body.size() != 12 + length + pixels) return false;
  pPicture->geometry = Json::parse(body.substr(12, length));
  for (std::size_t i = 0; i < pixels; ++i)
    pPicture->grey.push_back(static_cast<unsigned char>(body[12 + length + i]));
  return true;
}

class PictureAnswerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    SeriesArchive archive;
    archive.lines = {"1  phantom", "2  phantom again"};
    archive.open = [](int number, std::string* errorOut) -> std::unique_ptr<Volume> {
      if (number == 2) return PhantomVolume();
      *errorOut = "not readable";
      return nullptr;
    };
    server_ = new Server(std::shared_ptr<const Volume>(PhantomVolume()), archive);
    std::string error;
    ASSERT_TRUE(server_->Bind("127.0.0.1", 0, &error)) << error;
    thread_ = new std::thread([] { server_->Run(); });
    while (!server_->IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  static void TearDownTestSuite() {
    server_->Stop();
    thread_->join();
    delete thread_;
    delete server_;
  }

  static httplib::Result Post(const std::string& path, const std::string& body,
                              const httplib::Headers& headers = {}) {
    httplib::Client client("127.0.0.1", server_->Port());
    client.set_read_timeout(60);
    return client.Post(path.c_str(), headers, body, "application/json");
  }

  static Picture PostPicture(const std::string& path, const std::string& body) {
    const httplib::Result result = Post(path, body);
    Picture picture;
    EXPECT_TRUE(result);
    if (!result) return picture;
    EXPECT_EQ(result->status, 200) << result->body;
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/vnd.mpr-view.picture");
    EXPECT_TRUE(SplitPicture(result->body, &picture));
    return picture;
  }

  static Server* server_;
  static std::thread* thread_;
};

Server* PictureAnswerTest::server_ = nullptr;
std::thread* PictureAnswerTest::thread_ = nullptr;

// One answer holds what the picture and the geometry calls give apart,
// slab and cuts included.
TEST_F(PictureAnswerTest, PictureAndGeometryAgreeWithTheSeparateCalls) {
  const std::string section = R"({"path": [[40, 100], [280, 220], [200, 300]], "mode": "smooth", "slab": 6})";
  const std::string cuts = R"({"path": [[60, 160], [260, 160]], "step": 15, "width": 30})";
  for (const auto& [path, body] : {std::pair<std::string, std::string>{"/api/section", section},
                                   std::pair<std::string, std::string>{"/api/cross-sections", cuts}}) {
    const Picture picture = PostPicture(path + "/picture", body);
    tagDecodedPng alone;
    ASSERT_TRUE(DecodePng(Post(path, body)->body, &alone));
    EXPECT_EQ(picture.width, alone.nWidth) << path;
    EXPECT_EQ(picture.height, alone.nHeight) << path;
    EXPECT_EQ(picture.grey, alone.vecSamples) << path;
    Json geometry = Json::parse(Post(path + "/geometry", body)->body);
    EXPECT_EQ(picture.geometry, geometry) << path;
  }
}

// No answer is compressed, whatever the browser offers.
TEST_F(PictureAnswerTest, NothingIsCompressed) {
  httplib::Client client("127.0.0.1", server_->Port());
  client.set_decompress(false);  // the headers as sent
  const httplib::Headers offers = {{"Accept-Encoding", "gzip, deflate, br"}};
  for (const char* path : {"/", "/viewer.js", "/viewer.css", "/api/series", "/api/archive"}) {
    const httplib::Result result = client.Get(path, offers);
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(result->status, 200) << path;
    EXPECT_FALSE(result->has_header("Content-Encoding")) << path;
  }
  const httplib::Result geometry = client.Post("/api/section/geometry", offers,
                                               R"({"path": [[60, 160], [260, 160]]})", "application/json");
  ASSERT_TRUE(geometry);
  EXPECT_FALSE(geometry->has_header("Content-Encoding"));
}

// A coronal plane through the phantom: its affine puts column c and row r
// where the plane says, and rows run to the feet.
TEST_F(PictureAnswerTest, PlaneAnswersItsAffine) {
  const Json series = Json::parse(httplib::Client("127.0.0.1", server_->Port()).Get("/api/series")->body);
  const Json& c = series["patient_center"];
  const std::string body = "{\"center\": " + c.dump() +
                           R"(, "u": [1, 0, 0], "v": [0, 0, -1], "columns": 41, "rows": 21, "spacing": 2})";
  const Picture picture = PostPicture("/api/plane", body);
  EXPECT_EQ(picture.width, 41);
  EXPECT_EQ(picture.height, 21);
  const Json& affine = picture.geometry["affine"];
  // Column 20, row 10 is the centre; a column is 2 mm along x, a row 2 mm down z.
  for (int i = 0; i < 3; ++i) {
    const double at =
        affine[i][0].get<double>() * 20 + affine[i][1].get<double>() * 10 + affine[i][3].get<double>();
    EXPECT_NEAR(at, c[i].get<double>(), 1e-9) << i;
  }
  EXPECT_DOUBLE_EQ(affine[0][0].get<double>(), 2.0);
  EXPECT_DOUBLE_EQ(affine[2][1].get<double>(), -2.0);
  const httplib::Result bent = Post(
      "/api/plane", R"({"center": [0, 0, 0], "u": [1, 0, 0], "v": [0.5, 0.5, 0], "columns": 4, "rows": 4})");
  ASSERT_TRUE(bent);
  EXPECT_EQ(bent->status, 400);
  EXPECT_EQ(Json::parse(bent->body)["field"], "v");
}

// The views through a point turned a quarter round the head-foot axis: the
// axial view's columns then run along y.
TEST_F(PictureAnswerTest, ViewsTurnWithTheRotation) {
  const Json plain = Json::parse(Post("/api/views", R"({"point": [1, 2, 3]})")->body);
  EXPECT_EQ(plain["axial"]["u"], Json::parse("[1.0, 0.0, 0.0]"));
  EXPECT_EQ(plain["coronal"]["center"], Json::parse("[1.0, 2.0, 3.0]"));
  const Json turned = Json::parse(
      Post("/api/views", R"({"point": [1, 2, 3], "rotation": [[0, -1, 0], [1, 0, 0], [0, 0, 1]]})")->body);
  EXPECT_NEAR(turned["axial"]["u"][1].get<double>(), 1.0, 1e-12);
  const httplib::Result skewed =
      Post("/api/views", R"({"point": [1, 2, 3], "rotation": [[2, 0, 0], [0, 1, 0], [0, 0, 1]]})");
  ASSERT_TRUE(skewed);
  EXPECT_EQ(skewed->status, 400);
  EXPECT_EQ(Json::parse(skewed->body)["field"], "rotation");
}

// A point's value is the stored voxel's, rescaled, at a voxel centre; a
// point off the stack has none.
TEST_F(PictureAnswerTest, ValueAtAVoxelIsItsRescaledValue) {
  mpr::series::Series series;
  std::string error;
  ASSERT_TRUE(mpr::series::AssembleSlices(mpr::series::MakeHeadPhantom(), "phantom", &series, &error))
      << error;
  const std::size_t k = series.slices.size() / 2;
  const mpr::series::SliceHeader& header = series.slices[k].header;
  for (const auto& [x, y] : {std::pair<int, int>{160, 100}, std::pair<int, int>{40, 200}}) {
    double point[3];
    for (int i = 0; i < 3; ++i) {
      point[i] = header.position[i] + x * series.layout.columnSpacing * header.orientation[i] +
                 y * series.layout.rowSpacing * header.orientation[3 + i];
    }
    const std::size_t at = static_cast<std::size_t>(y) * series.layout.width + x;
    const double stored = series.layout.isSigned ? static_cast<std::int16_t>(series.slices[k].pixels[at])
                                                 : series.slices[k].pixels[at];
    const Json answer = Json::parse(
        Post("/api/value", "{\"point\": " + Json::array({point[0], point[1], point[2]}).dump() + "}")->body);
    ASSERT_TRUE(answer["inside"].get<bool>()) << answer;
    EXPECT_NEAR(answer["value"].get<double>(), stored * series.layout.slope + series.layout.intercept, 1e-6);
  }
  const Json outside = Json::parse(Post("/api/value", R"({"point": [1e6, 0, 0]})")->body);
  EXPECT_FALSE(outside["inside"].get<bool>());
  EXPECT_TRUE(outside["value"].is_null());
}

// A request that a newer one of its stream overtook gets 409, not a
// picture; one of another stream is answered.
TEST(LatestRequestsTest, OnlyNewerOfTheSameStreamOvertakes) {
  LatestRequests latest;
  latest.Arrived("a", 1);
  latest.Arrived("a", 3);
  latest.Arrived("b", 2);
  EXPECT_TRUE(latest.IsOvertaken("a", 1));
  EXPECT_FALSE(latest.IsOvertaken("a", 3));
  EXPECT_FALSE(latest.IsOvertaken("b", 2));
  EXPECT_FALSE(latest.IsOvertaken("c", 0));
  for (int i = 0; i < static_cast<int>(LatestRequests::kMaxStreams); ++i)
    latest.Arrived("s" + std::to_string(i), 1);
  // "a" was seen longest ago and is forgotten: nothing overtakes it now.
  EXPECT_FALSE(latest.IsOvertaken("a", 1));
}

TEST_F(PictureAnswerTest, OvertakenRequestIsDropped) {
  const std::string body = R"({"path": [[60, 160], [260, 160]]})";
  ASSERT_EQ(Post("/api/section/picture", body, {{"X-Stream", "t"}, {"X-Request", "5"}})->status, 200);
  const httplib::Result old = Post("/api/section/picture", body, {{"X-Stream", "t"}, {"X-Request", "4"}});
  ASSERT_TRUE(old);
  EXPECT_EQ(old->status, 409);
  EXPECT_EQ(Post("/api/section/picture", body, {{"X-Stream", "u"}, {"X-Request", "4"}})->status, 200);
}

// The archive's series are listed and one can be opened by its number; a
// number not listed, or a series that cannot be read, is refused and leaves
// the one shown.
TEST_F(PictureAnswerTest, ArchiveListsAndOpens) {
  httplib::Client client("127.0.0.1", server_->Port());
  const Json list = Json::parse(client.Get("/api/archive")->body);
  ASSERT_EQ(list["series"].size(), 2u);
  EXPECT_EQ(list["series"][1]["number"], 2);
  EXPECT_EQ(client.Get("/api/archive/open")->status, 404);  // no state-changing GET
  const httplib::Result unlisted = Post("/api/archive/open", R"({"number": 3})");
  EXPECT_EQ(unlisted->status, 400);
  EXPECT_EQ(Json::parse(unlisted->body)["field"], "number");
  const httplib::Result unreadable = Post("/api/archive/open", R"({"number": 1})");
  EXPECT_EQ(unreadable->status, 422);
  EXPECT_NE(Json::parse(unreadable->body)["error"].get<std::string>().find("not readable"),
            std::string::npos);
  const httplib::Result opened = Post("/api/archive/open", R"({"number": 2})");
  ASSERT_EQ(opened->status, 200) << opened->body;
  EXPECT_EQ(Json::parse(opened->body)["count"], Json::parse(client.Get("/api/series")->body)["count"]);
}

}  // namespace
}  // namespace mprview
