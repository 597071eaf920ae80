// Requests as a hostile web page or client would send them, each with the
// answers it must get; throughout, the server's memory stays within four
// request budgets. The server runs in this process on 127.0.0.1 at a free
// port, over the built-in phantom.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <mpr/series/Assembly.h>
#include <mpr/series/Phantom.h>

#include "SeriesVolume.h"
#include "Server.h"
#include "UnderValgrind.h"

namespace mprview {
namespace {

using Json = nlohmann::json;

// Small enough that a few requests can pass it, large enough for a real
// picture.
constexpr double kRequestMemory = 64.0 * 1024 * 1024;
constexpr int kSlots = 4;

struct Answer {
  int status = 0;  // 0: none came
  std::string field;
  std::string message;
};

Answer AnswerOf(const httplib::Result& result) {
  Answer answer;
  if (!result) return answer;
  answer.status = result->status;
  if (result->status != 200 && result->get_header_value("Content-Type").rfind("application/json", 0) == 0) {
    const Json json = Json::parse(result->body, nullptr, false);
    if (json.is_object()) {
      answer.field = json.value("field", "");
      answer.message = json.value("error", "");
    }
  }
  return answer;
}

httplib::Client ClientOn(int port) {
  httplib::Client client("127.0.0.1", port);
  // The bound for every answer, slow clients or heavy neighbours or not.
  client.set_connection_timeout(10);
  client.set_read_timeout(10);
  return client;
}

// A plain section through the head, and one that within every limit of
// size would take 1.1 GB of tables: 65,536 columns a stack's depth apart,
// so one row, each with a slab 256 samples across.
const std::string kSection = R"({"path": [[60, 160], [260, 160]]})";
const std::string kHugeWork = R"({"path":[[0,0],[26214000,0]],"column_step":300,"slab":76500})";
// 16,384 columns of one row, 48 samples across: just within the budget.
const std::string kHeavy = R"({"path":[[0,0],[6553200,0]],"column_step":300,"slab":14000})";

Answer Post(int port, const std::string& body, const char* contentType = "application/json",
            const httplib::Headers& headers = {}) {
  return AnswerOf(ClientOn(port).Post("/api/section", headers, body, contentType));
}

Answer Get(int port, const httplib::Headers& headers) {
  return AnswerOf(ClientOn(port).Get("/api/series", headers));
}

// Connections that send the start of a request and then nothing more, as
// slow as the server's read time-out allows; closed when it goes.
class SlowClients {
 public:
  SlowClients(int port, int count) {
    const char* start = "GET /api/series HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address = {};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        opened += ::send(fd, start, std::strlen(start), 0) > 0;
      }
      if (fd >= 0) fds_.push_back(fd);
    }
  }
  ~SlowClients() {
    for (int fd : fds_) ::close(fd);
  }
  SlowClients(const SlowClients&) = delete;
  SlowClients& operator=(const SlowClients&) = delete;
  int opened = 0;

 private:
  std::vector<int> fds_;
};

struct HostileCase {
  const char* name;
  std::function<std::vector<Answer>(int port)> send;
  // What each answer may be, in order; answers past the list as its last.
  std::vector<std::set<int>> expected;
  const char* field;     // named by every refusal ("" for any)
  const char* fragment;  // of every refusal's message ("" for any)
};

void PrintTo(const HostileCase& c, std::ostream* pOut) { *pOut << c.name; }

long long StatusKilobytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string name;
  long long value = 0;
  while (status >> name) {
    if (name == key) {
      status >> value;
      return value;
    }
  }
  return -1;
}

class HostileRequestTest : public testing::TestWithParam<HostileCase> {
 protected:
  static void SetUpTestSuite() {
    mpr::series::Series series;
    std::string error;
    ASSERT_TRUE(
        mpr::series::AssembleSlices(mpr::series::MakeHeadPhantom(), "built-in phantom", &series, &error))
        << error;
    volume_ = MakeSeriesVolume(std::move(series), kRequestMemory, &error).release();
    ASSERT_NE(volume_, nullptr) << error;
    ReturnLargeBlocksWhenFreed();  // as mpr-view does
    ServerSettings settings;
    settings.pictureSlots = kSlots;
    settings.slotWait = std::chrono::milliseconds(200);
    server_ = new Server(*volume_, settings);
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

  static Volume* volume_;
  static Server* server_;
  static std::thread* thread_;
};

Volume* HostileRequestTest::volume_ = nullptr;
Server* HostileRequestTest::server_ = nullptr;
std::thread* HostileRequestTest::thread_ = nullptr;

// Each case gets its answers, and the server's peak memory while it is
// answered stays within the budgets of the pictures it makes at once.
TEST_P(HostileRequestTest, AnsweredWithinBounds) {
  const HostileCase& c = GetParam();
  // Resets the peak to the present (Linux 4.0 and later).
  std::ofstream("/proc/self/clear_refs") << "5";
  const long long before = StatusKilobytes("VmRSS:");
  const std::vector<Answer> answers = c.send(server_->Port());
  const long long peak = StatusKilobytes("VmHWM:");
  ASSERT_FALSE(answers.empty());
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const Answer& answer = answers[i];
    const std::set<int>& expected = c.expected[std::min(i, c.expected.size() - 1)];
    EXPECT_EQ(expected.count(answer.status), 1u)
        << "answer " << i << ": " << answer.status << " " << answer.message;
    if (answer.status == 200 || answer.status == 0) continue;
    if (*c.field != '\0') {
      EXPECT_EQ(answer.field, c.field) << "answer " << i << ": " << answer.message;
    }
    if (*c.fragment != '\0') {
      EXPECT_NE(answer.message.find(c.fragment), std::string::npos)
          << "answer " << i << ": " << answer.message;
    }
  }
  EXPECT_EQ(Get(server_->Port(), {}).status, 200) << "the server stopped answering";
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed memory in quarantine: no peak to check.
  (void)before;
  (void)peak;
#else
  if (MPR_UNDER_VALGRIND()) {
    return;  // valgrind's allocator keeps its own pools: no peak to check
  }
  ASSERT_GT(before, 0);
  ASSERT_GT(peak, 0);
  const long long slackKilobytes = 48 * 1024;
  EXPECT_LE(peak - before, static_cast<long long>(kSlots * kRequestMemory / 1024) + slackKilobytes)
      << "peak " << peak << " kB, " << before << " kB before";
#endif
}

std::vector<Answer> One(Answer answer) { return {std::move(answer)}; }

const std::string kAttacker = "http://attacker.example";

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileRequestTest,
    testing::Values(
        HostileCase{"CrossOriginPost",
                    [](int port) {
                      return One(Post(port, kSection, "application/json", {{"Origin", kAttacker}}));
                    },
                    {{403}},
                    "Origin",
                    "attacker.example"},
        HostileCase{"NullOrigin",
                    [](int port) {
                      return One(Post(port, kSection, "application/json", {{"Origin", "null"}}));
                    },
                    {{403}},
                    "Origin",
                    ""},
        HostileCase{"CrossOriginGet",
                    [](int port) {
                      return One(Get(port, {{"Origin", kAttacker}}));
                    },
                    {{403}},
                    "Origin",
                    ""},
        HostileCase{"SameOriginPost",
                    [](int port) {
                      const std::string own = "http://127.0.0.1:" + std::to_string(port);
                      return One(Post(port, kSection, "application/json", {{"Origin", own}}));
                    },
                    {{200}},
                    "",
                    ""},
        HostileCase{"NoOriginPost", [](int port) { return One(Post(port, kSection)); }, {{200}}, "", ""},
        HostileCase{"TextPlainPost",
                    [](int port) { return One(Post(port, kSection, "text/plain")); },
                    {{415}},
                    "Content-Type",
                    "application/json"},
        HostileCase{"FormPost",
                    [](int port) { return One(Post(port, kSection, "application/x-www-form-urlencoded")); },
                    {{415}},
                    "Content-Type",
                    ""},
        // httplib refuses forms over 8 KiB itself, before any handler.
        HostileCase{"LongFormPost",
                    [](int port) {
                      return One(Post(port, std::string(20000, 'a'), "application/x-www-form-urlencoded"));
                    },
                    {{415}},
                    "Content-Type",
                    ""},
        HostileCase{"MalformedJson",
                    [](int port) { return One(Post(port, R"({"path": [[1, 2], [3, 4]])")); },
                    {{400}},
                    "body",
                    ""},
        HostileCase{"ForeignHost",
                    [](int port) {
                      return One(Get(port, {{"Host", "attacker.example"}}));
                    },
                    {{403}},
                    "Host",
                    "--allow-host"},
        HostileCase{
            "RebindingName",
            [](int port) {
              return One(Post(port, kSection, "application/json", {{"Host", "localhost.attacker.example"}}));
            },
            {{403}},
            "Host",
            ""},
        // A refusal before its body is used must not leave the body to be
        // read as the next request on the connection.
        HostileCase{"RefusedThenNextOnOneConnection",
                    [](int port) {
                      httplib::Client client = ClientOn(port);
                      client.set_keep_alive(true);
                      std::vector<Answer> answers;
                      const std::string body = kSection + std::string(100000, ' ');
                      answers.push_back(AnswerOf(client.Post("/api/section/geometry", {{"Origin", kAttacker}},
                                                             body, "application/json")));
                      answers.push_back(AnswerOf(client.Post("/api/section/geometry", body, "text/plain")));
                      answers.push_back(AnswerOf(client.Get("/api/series")));
                      return answers;
                    },
                    {{403}, {415}, {200}},
                    "",
                    ""},
        HostileCase{"WorkOverBudget",
                    [](int port) { return One(Post(port, kHugeWork)); },
                    {{400}},
                    "",
                    "--request-memory"},
        // More heavy pictures at once than there are turns: each is made,
        // or refused as busy; never more than four at a time.
        HostileCase{"HeavyRequestsAtOnce",
                    [](int port) {
                      std::vector<Answer> answers(16);
                      std::vector<std::thread> threads;
                      for (Answer& answer : answers) {
                        threads.emplace_back([port, &answer] { answer = Post(port, kHeavy); });
                      }
                      for (std::thread& thread : threads) thread.join();
                      return answers;
                    },
                    {{200, 503}},
                    "request",
                    "busy"},
        // Two dozen connections that send slowly hold a thread each, not
        // every thread: a normal request is answered meanwhile.
        HostileCase{"SlowClients",
                    [](int port) {
                      const SlowClients slow(port, 24);
                      EXPECT_EQ(slow.opened, 24);
                      std::vector<Answer> answers;
                      answers.push_back(Get(port, {}));
                      answers.push_back(Post(port, kSection));
                      return answers;
                    },
                    {{200}},
                    "",
                    ""}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mprview
