// The HTTP side of the viewer: the page from memory and the JSON API over a
// Volume, through cpp-httplib.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HostRules.h"
#include "Volume.h"

namespace mprview {

constexpr int kDefaultPort = 8765;

struct ServerSettings {
  // Names the Host header may give besides the listen address (and the
  // loopback names, on loopback or every interface).
  std::vector<std::string> allowHosts;
  // Pictures made at once (each within the volume's request budget); a
  // further request waits up to slotWait for a turn, then gets 503.
  int pictureSlots = 4;
  std::chrono::milliseconds slotWait{5000};
  // Connections served at once, each on its own thread; more wait.
  std::size_t maxConnections = 256;
};

// Has the C library give large blocks back to the system as soon as they
// are freed. glibc otherwise keeps them in the arena of the thread that
// freed them, so that each of many connection threads could go on holding
// a request budget's worth after its request; with this the process holds
// what the requests in turn hold, and no more. Process-wide: call once
// before serving.
void ReturnLargeBlocksWhenFreed();

// The series of the archive the first one came from, for the page to open
// another (GET /api/archive, POST /api/archive/open).
struct SeriesArchive {
  std::vector<std::string> lines;  // one per series, as the reader lists them, numbered from 1
  // Reads series number (from 1); null with a reason.
  std::function<std::unique_ptr<Volume>(int number, std::string* error)> open;
};

class Server {
 public:
  // The volume is borrowed and must outlive the server; the page can open
  // no other.
  explicit Server(const Volume& volume, ServerSettings settings = ServerSettings());
  // Serves volume first, and any series of archive the page opens; a
  // picture being made when another is opened finishes on its own.
  Server(std::shared_ptr<const Volume> volume, SeriesArchive archive,
         ServerSettings settings = ServerSettings());
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds host:port (port 0 takes a free one). Returns false with a reason
  // when the address cannot be bound. Requests are answered only when their
  // Host header names the server as HostRules(host, allowHosts) allows, so
  // that no other web site can reach the series through a name of its own
  // that resolves to this address (DNS rebinding), and when they carry no
  // Origin or the page's own; a POST only with a JSON body.
  bool Bind(const std::string& host, int port, std::string* error);
  int Port() const;

  // Answers requests until Stop() is called from another thread. False when
  // the server stopped for another reason.
  bool Run();
  // True from the moment Run() accepts connections; Stop() before that has
  // no effect.
  bool IsRunning() const;
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mprview
