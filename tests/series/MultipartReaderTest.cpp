// The multipart reader over whole bodies, fed in pieces of every size, so
// that a boundary cut by a read is still found.
#include "MultipartReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mpr::series {
namespace {

struct Collected : MultipartSink {
  std::vector<std::string> types;
  std::vector<std::string> bodies;
  bool open = false;
  bool BeginPart(const std::string& contentType, std::string*) override {
    types.push_back(contentType);
    bodies.emplace_back();
    open = true;
    return true;
  }
  bool PartBytes(const char* data, std::size_t size, std::string*) override {
    EXPECT_TRUE(open);
    bodies.back().append(data, size);
    return true;
  }
  bool EndPart(std::string*) override {
    open = false;
    return true;
  }
};

struct BodyCase {
  const char* name;
  std::string body;
  bool complete;                    // Finish() true
  std::vector<std::string> bodies;  // the parts' bodies, when complete
  std::string error;                // part of the reason, when not
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

const std::string kCrlf = "\r\n";

class MultipartBodies : public ::testing::TestWithParam<BodyCase> {};

// Every split of the body into two reads gives the same parts, or the same
// refusal.
TEST_P(MultipartBodies, PartsOrRefusal) {
  const BodyCase& c = GetParam();
  for (std::size_t split = 0; split <= c.body.size(); ++split) {
    Collected sink;
    MultipartReader reader("b0und", &sink);
    const bool fed =
        reader.Feed(c.body.data(), split) && reader.Feed(c.body.data() + split, c.body.size() - split);
    const bool finished = fed && reader.Finish();
    ASSERT_EQ(finished, c.complete) << "split at " << split << ": " << reader.error();
    if (c.complete) {
      EXPECT_EQ(sink.bodies, c.bodies) << "split at " << split;
      EXPECT_EQ(reader.parts(), c.bodies.size());
    } else {
      EXPECT_NE(reader.error().find(c.error), std::string::npos) << reader.error();
    }
  }
}

const BodyCase kBodies[] = {
    {"TwoParts",
     "--b0und\r\nContent-Type: application/dicom\r\n\r\nDICM1\r\n--b0und\r\nContent-Type: "
     "application/dicom\r\n\r\n"
     "two\r\n\r\n--b0und--\r\n",
     true,
     {"DICM1", "two\r\n"},
     ""},
    {"PreambleEpilogueAndPadding",
     "preamble\r\n--b0und  \r\n\r\n--b0und\r\r\n--b0und-- epilogue --b0und\r\n",
     true,
     {"--b0und\r"},
     ""},
    {"EmptyPart", "--b0und\r\nContent-Type: application/dicom\r\n\r\n\r\n--b0und--", true, {""}, ""},
    {"NoBoundaryAtAll", "just bytes", false, {}, "holds no boundary"},
    {"CutInsideAPart",
     "--b0und\r\nContent-Type: application/dicom\r\n\r\nDIC",
     false,
     {},
     "ends inside a part"},
    {"BoundaryNeverCloses", "--b0und\r\n\r\nx\r\n--b0und\r\n\r\ny\r\n--b0und", false, {}, "closing boundary"},
    {"GarbageAfterBoundary", "--b0und!!\r\n\r\nx\r\n--b0und--", false, {}, "other than a line break"},
};

INSTANTIATE_TEST_SUITE_P(Bodies, MultipartBodies, ::testing::ValuesIn(kBodies),
                         [](const ::testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

// Headers and preambles that never end are refused at their bounds, not
// held: the reader keeps no more than a bound's worth of bytes.
TEST(MultipartReader, EndlessHeadersAndPreambleAreRefused) {
  const std::string chunk(4096, 'h');
  for (const std::string& start : {std::string("--b0und\r\nX-Long: "), std::string()}) {
    Collected sink;
    MultipartReader reader("b0und", &sink);
    bool fed = reader.Feed(start.data(), start.size());
    for (int i = 0; i < 64 && fed; ++i) {
      fed = reader.Feed(chunk.data(), chunk.size());
    }
    EXPECT_FALSE(fed);
    EXPECT_FALSE(reader.error().empty());
    EXPECT_TRUE(sink.bodies.empty());
  }
}

// A sink's refusal ends the reading with its reason.
TEST(MultipartReader, SinkRefusalEndsReading) {
  struct Refusing : Collected {
    bool BeginPart(const std::string& contentType, std::string* error) override {
      *error = "not " + contentType;
      return false;
    }
  } sink;
  MultipartReader reader("b0und", &sink);
  const std::string body = "--b0und\r\nContent-Type: text/html\r\n\r\n<html>\r\n--b0und--";
  EXPECT_FALSE(reader.Feed(body.data(), body.size()));
  EXPECT_EQ(reader.error(), "not text/html");
  EXPECT_FALSE(reader.Finish());
}

struct TypeCase {
  const char* contentType;
  bool accepted;
  const char* boundary;
  const char* type;
};

// Content-Type headers as servers write them: quoted or not, any case and
// order of parameters; other media types and bad boundaries refused.
TEST(MultipartType, BoundaryAndType) {
  const TypeCase cases[] = {
      {"multipart/related; type=\"application/dicom\"; boundary=abc", true, "abc", "application/dicom"},
      {"Multipart/Related;Boundary=\"a b=c\";TYPE=Application/DICOM", true, "a b=c", "application/dicom"},
      {"multipart/related; boundary=x; transfer-syntax=1.2.840.10008.1.2.1", true, "x", ""},
      {"application/dicom", false, "", ""},
      {"text/html; boundary=abc", false, "", ""},
      {"multipart/related; type=\"application/dicom\"", false, "", ""},
      {"multipart/related; boundary=\"\"", false, "", ""},
      {"multipart/related; boundary=a\x01z", false, "", ""},
  };
  for (const TypeCase& c : cases) {
    std::string boundary, type, error;
    EXPECT_EQ(ParseMultipartType(c.contentType, &boundary, &type, &error), c.accepted) << c.contentType;
    if (c.accepted) {
      EXPECT_EQ(boundary, c.boundary) << c.contentType;
      EXPECT_EQ(type, c.type) << c.contentType;
    } else {
      EXPECT_FALSE(error.empty()) << c.contentType;
    }
  }
  std::string boundary, type, error;
  EXPECT_FALSE(
      ParseMultipartType("multipart/related; boundary=" + std::string(71, 'a'), &boundary, &type, &error));
}

}  // namespace
}  // namespace mpr::series
