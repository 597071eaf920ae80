// The HTTP side of the viewer: the page from memory and the JSON API over a
// Volume, through cpp-httplib.
#pragma once

#include <memory>
#include <string>

#include "Volume.h"

namespace mprview {

constexpr int kDefaultPort = 8765;

// True for the names of the loopback interface the server binds by default
// ("127.0.0.1", "localhost", "::1" and the rest of 127.0.0.0/8).
bool IsLoopbackAddress(const std::string& address);

class Server {
 public:
  // The volume is borrowed and must outlive the server.
  explicit Server(const Volume& volume);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds host:port (port 0 takes a free one). Returns false with a reason
  // when the address cannot be bound. On a host other than loopback, requests
  // are answered whatever Host header they carry; on loopback only those
  // naming a loopback host are, so that no other web site can reach the
  // series through a name that resolves to 127.0.0.1.
  bool Bind(const std::string& host, int port, std::string* pError);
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
