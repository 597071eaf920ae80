/*
 * Feeds argument lists, without a program name in front, to ParseViewOptions and checks either the
 * resulting options or the reason for refusal; the last test checks IsLoopbackAddress on its own.
 * Several tests parse repeatedly into one options object, so an input or option left by an earlier
 * parse must not make the next one fail as a repeat.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Server.h"
#include "ViewOptions.h"

namespace mprview {
namespace {

// Without --listen the program serves on the loopback address only.
TEST(ViewOptions, LoopbackByDefault) {
  ViewOptions options;
  std::string error;
  // Port 0 is accepted; at bind time it asks the system for a free port.
  ASSERT_TRUE(ParseViewOptions({"--port", "0"}, &options, &error)) << error;
  EXPECT_EQ(options.host, "127.0.0.1");
  EXPECT_FALSE(options.hasListen);
  EXPECT_TRUE(IsLoopbackAddress(options.host));
  // The value may be joined to its option with an equals sign or follow as the next argument, as
  // in the call above.
  ASSERT_TRUE(ParseViewOptions({"/data/ct", "--listen=0.0.0.0"}, &options, &error)) << error;
  EXPECT_EQ(options.host, "0.0.0.0");
  EXPECT_EQ(options.input, "/data/ct");
  EXPECT_FALSE(IsLoopbackAddress(options.host));
}

// The series in a folder is chosen with mpr-reslice's options.
TEST(ViewOptions, SeriesSelection) {
  ViewOptions options;
  std::string error;
  ASSERT_TRUE(ParseViewOptions({"export", "--recursive", "--series=1.2.840.99"}, &options, &error)) << error;
  EXPECT_TRUE(options.recursive);
  EXPECT_FALSE(options.list);
  EXPECT_EQ(options.series, "1.2.840.99");
  ASSERT_TRUE(ParseViewOptions({"--list", "export"}, &options, &error)) << error;
  EXPECT_TRUE(options.list);
  EXPECT_EQ(options.input, "export");
}

// The memory bounds take sizes as mpr-reslice does, and --allow-host may
// be given again; an input may sit between them.
TEST(ViewOptions, MemoryAndHosts) {
  ViewOptions options;
  std::string error;
  ASSERT_TRUE(ParseViewOptions({}, &options, &error)) << error;
  EXPECT_FALSE(options.hasMaxMemory);
  // The default of 256 MiB, 268435456 bytes, applies when the option is not given.
  EXPECT_DOUBLE_EQ(options.requestMemory, 256.0 * 1024 * 1024);
  EXPECT_TRUE(options.allowHosts.empty());
  // Size suffixes are binary and may be in either case: 1.5G is 1610612736 bytes and 64m is
  // 67108864.
  ASSERT_TRUE(ParseViewOptions({"--max-memory", "1.5G", "--request-memory=64m", "--allow-host",
                                "viewer.example", "ct", "--allow-host=10.0.0.7", "--listen", "0.0.0.0"},
                               &options, &error))
      << error;
  EXPECT_TRUE(options.hasMaxMemory);
  EXPECT_DOUBLE_EQ(options.maxMemory, 1.5 * 1024 * 1024 * 1024);
  EXPECT_DOUBLE_EQ(options.requestMemory, 64.0 * 1024 * 1024);
  // Hosts are kept in the order given, whichever spelling of the option brought them.
  EXPECT_EQ(options.allowHosts, (std::vector<std::string>{"viewer.example", "10.0.0.7"}));
  EXPECT_EQ(options.input, "ct");
  // After a bare -- an argument that starts with a dash is an input, not an option. The object
  // still holds ct from the parse before, which must not count as a first input.
  ASSERT_TRUE(ParseViewOptions({"--", "-ct"}, &options, &error)) << error;
  EXPECT_EQ(options.input, "-ct");
}

// The fragment is looked up as a substring of the error text, so rewording a message in the parser
// can break a row here.
struct OptionCase {
  std::vector<std::string> args;
  const char* fragment;  // of the reason
};

void PrintTo(const OptionCase& c, std::ostream* pOut) {
  for (const std::string& arg : c.args) *pOut << arg << ' ';
}

class ViewOptionsRefusal : public testing::TestWithParam<OptionCase> {};

// Malformed command lines are refused with a reason naming what is wrong.
TEST_P(ViewOptionsRefusal, NamesTheFault) {
  ViewOptions options;
  std::string error;
  EXPECT_FALSE(ParseViewOptions(GetParam().args, &options, &error));
  EXPECT_NE(error.find(GetParam().fragment), std::string::npos) << error;
}

// 65536 is one past the largest 16-bit port. 1e308T starts from a finite number that overflows a
// double once multiplied by the suffix, and 5KM carries two suffixes. Rows have no names and are
// numbered by position, so a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewOptionsRefusal,
    testing::Values(OptionCase{{"--port", "65536"}, "--port"}, OptionCase{{"--port", "-1"}, "--port"},
                    OptionCase{{"--port", "0x10"}, "--port"}, OptionCase{{"--port"}, "--port"},
                    OptionCase{{"--port=8x"}, "--port"}, OptionCase{{"--port", "1", "--port", "2"}, "twice"},
                    OptionCase{{"--listen="}, "--listen"}, OptionCase{{"--listen", ""}, "--listen needs"},
                    OptionCase{{"a", "b"}, "more than one"}, OptionCase{{"a", "--", "-b"}, "more than one"},
                    OptionCase{{""}, "input name is empty"}, OptionCase{{"--zoom", "2"}, "unknown option"},
                    OptionCase{{"--recursive"}, "need a FOLDER"},
                    OptionCase{{"x", "--list", "--series", "1"}, "takes no --series"},
                    OptionCase{{"--help=yes"}, "flag override"},
                    OptionCase{{"--max-memory", "0"}, "--max-memory takes a positive size"},
                    OptionCase{{"--max-memory", "5KM"}, "--max-memory takes a positive size"},
                    OptionCase{{"--max-memory", "1e308T"}, "--max-memory takes a positive size"},
                    OptionCase{{"--max-memory", "1G", "--max-memory", "2G"}, "twice"},
                    OptionCase{{"--request-memory", "-1M"}, "--request-memory takes a positive size"},
                    OptionCase{{"--allow-host", ""}, "needs a host name"},
                    OptionCase{{"--allow-host"}, "HOST"}));

// Which names count as loopback: all of 127.0.0.0/8, localhost and ::1.
TEST(Loopback, Addresses) {
  for (const char* address : {"127.0.0.1", "127.1.2.3", "localhost", "LOCALHOST", "::1"}) {
    EXPECT_TRUE(IsLoopbackAddress(address)) << address;
  }
  for (const char* address : {"0.0.0.0", "128.0.0.1", "127.0.0", "127.0.0.1.5", "127.0.0.256",
                              "localhost.evil", "", "::", "192.168.1.1"}) {
    EXPECT_FALSE(IsLoopbackAddress(address)) << address;
  }
}

}  // namespace
}  // namespace mprview
