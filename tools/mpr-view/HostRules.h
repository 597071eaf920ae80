// Which requests come from the page itself: the Host header must name the
// server by a name it was told of, and an Origin (sent by browsers) must be
// the page's own. Together they keep other web sites out, by DNS rebinding
// or by a form or script posting across origins.
#pragma once

#include <string>
#include <vector>

namespace mprview {

// True for the names of the loopback interface the server binds by default
// ("127.0.0.1", "localhost", "::1" and the rest of 127.0.0.0/8).
bool IsLoopbackAddress(const std::string& address);

// True for the addresses that bind every interface ("0.0.0.0", "::").
bool IsWildcardAddress(const std::string& address);

// The host of a Host header or of a name given on the command line, in lower
// case and without its port: "Example.org:8765" and "[::1]:8765" give
// "example.org" and "::1"; a bare IPv6 address is kept whole.
std::string HostOfHeader(const std::string& header);

class HostRules {
 public:
  // The names a server listening on listenAddress answers to: that address,
  // the loopback names when it is loopback or every interface, and
  // allowHosts (a port given with one is ignored).
  HostRules(const std::string& listenAddress, const std::vector<std::string>& allowHosts);

  bool AllowsHost(const std::string& hostHeader) const;

  // The allowed names, for a refusal: "localhost, 127.0.0.1, ...".
  std::string AllowedNames() const;

  // True for the page's own origin, "http://" and the Host header; false
  // for every other, "null" and an empty one included. A request without an
  // Origin header comes from a client other than a browser, and is not
  // asked about.
  static bool IsOwnOrigin(const std::string& origin, const std::string& hostHeader);

 private:
  bool allowsLoopback_ = false;
  std::vector<std::string> names_;
};

// True when a Content-Type header is JSON's ("application/json", any case,
// parameters such as charset allowed).
bool IsJsonContentType(const std::string& contentType);

}  // namespace mprview
