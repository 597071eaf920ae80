// Which requests the server lets in: the names its Host header may give,
// the origins, the body types, and the turns of the pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "HostRules.h"
#include "RequestSlots.h"

namespace mprview {
namespace {

struct HostCase {
  const char* listen;
  std::vector<std::string> allowHosts;
  const char* host;  // the Host header
  bool allowed;
};

void PrintTo(const HostCase& c, std::ostream* pOut) { *pOut << c.listen << " <- " << c.host; }

class HostRulesTest : public testing::TestWithParam<HostCase> {};

// On loopback the loopback names pass; beyond it only the listen address
// and the names given, so that a name of an attacker's resolving to the
// address (DNS rebinding) never does.
TEST_P(HostRulesTest, AllowsOnlyNamesOfTheServer) {
  const HostCase& c = GetParam();
  EXPECT_EQ(HostRules(c.listen, c.allowHosts).AllowsHost(c.host), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostRulesTest,
    testing::Values(
        HostCase{"127.0.0.1", {}, "127.0.0.1:8765", true}, HostCase{"127.0.0.1", {}, "localhost", true},
        HostCase{"127.0.0.1", {}, "LocalHost:80", true}, HostCase{"127.0.0.1", {}, "[::1]:8765", true},
        HostCase{"127.0.0.1", {}, "127.0.0.2", true},
        HostCase{"127.0.0.1", {}, "attacker.example:8765", false},
        HostCase{"127.0.0.1", {}, "localhost.attacker.example", false}, HostCase{"127.0.0.1", {}, "", false},
        HostCase{"127.0.0.1", {}, "[::1", false},
        HostCase{"127.0.0.1", {"viewer.lan"}, "viewer.lan:8765", true},
        HostCase{"192.168.1.5", {}, "192.168.1.5:8765", true},
        HostCase{"192.168.1.5", {}, "attacker.example", false},
        HostCase{"192.168.1.5", {}, "localhost", false},
        HostCase{"192.168.1.5", {"ct-viewer.clinic.example"}, "CT-Viewer.clinic.example:8765", true},
        HostCase{"192.168.1.5", {"ct-viewer.clinic.example"}, "clinic.example", false},
        HostCase{"192.168.1.5", {"viewer.lan:9000"}, "viewer.lan", true},
        HostCase{"0.0.0.0", {}, "0.0.0.0", false}, HostCase{"0.0.0.0", {}, "127.0.0.1:8765", true},
        HostCase{"0.0.0.0", {}, "10.0.0.7", false}, HostCase{"0.0.0.0", {"10.0.0.7"}, "10.0.0.7", true},
        HostCase{"fe80::1", {}, "[fe80::1]:8765", true}, HostCase{"fe80::1", {}, "[::1]:8765", false}));

// The page's own origin is its scheme and the Host it was reached by; any
// other, "null" included, is another site's.
TEST(HostRules, OwnOriginOnly) {
  EXPECT_TRUE(HostRules::IsOwnOrigin("http://127.0.0.1:8765", "127.0.0.1:8765"));
  EXPECT_TRUE(HostRules::IsOwnOrigin("http://LOCALHOST:8765", "localhost:8765"));
  for (const char* origin : {"http://127.0.0.1:8766", "https://127.0.0.1:8765", "http://attacker.example",
                             "null", "", "http://127.0.0.1:8765.attacker.example"}) {
    EXPECT_FALSE(HostRules::IsOwnOrigin(origin, "127.0.0.1:8765")) << origin;
  }
  EXPECT_FALSE(HostRules::IsOwnOrigin("http://", ""));
}

// JSON is JSON in any case and with parameters; nothing else is.
TEST(HostRules, JsonContentTypes) {
  for (const char* type : {"application/json", "Application/JSON", "application/json; charset=utf-8"}) {
    EXPECT_TRUE(IsJsonContentType(type)) << type;
  }
  for (const char* type : {"", "text/plain", "application/x-www-form-urlencoded", "multipart/form-data",
                           "application/jsonp", "text/json"}) {
    EXPECT_FALSE(IsJsonContentType(type)) << type;
  }
}

// Turns are given up to the count; a further one comes only when one is
// given back, and none is given while all stay taken.
TEST(RequestSlots, TurnsUpToTheCount) {
  RequestSlots slots(2, std::chrono::milliseconds(0));
  RequestSlots::Turn first = slots.Take();
  {
    const RequestSlots::Turn second = slots.Take();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_FALSE(slots.Take());
  }
  const RequestSlots::Turn again = slots.Take();
  EXPECT_TRUE(again);
  EXPECT_FALSE(slots.Take());
  const RequestSlots::Turn moved(std::move(first));
  EXPECT_FALSE(slots.Take());
}

}  // namespace
}  // namespace mprview
