/*
 * Reduces Host headers, origins and configured names to one lower-case form and compares them as
 * text; nothing is looked up in DNS. The HostRules constructor fills its list through
 * HostOfHeader, and AllowsHost passes the incoming header through the same function, so both sides
 * of the comparison have the same shape. After construction the checks only read the members.
 */
#include "HostRules.h"

#include <algorithm>
#include <cctype>

namespace mprview {
namespace {

std::string Lower(const std::string& text) {
  std::string lower;
  // std::tolower is undefined for negative values, which a plain char above 127 can be, hence the
  // cast to unsigned char.
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string Trimmed(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

bool IsLoopbackAddress(const std::string& address) {
  const std::string lower = Lower(address);
  if (lower == "localhost" || lower == "::1" || lower == "0:0:0:0:0:0:0:1") return true;
  // 127.0.0.0/8 in dotted decimal, four parts of at most three digits.
  int parts = 0;
  std::size_t start = 0;
  while (start <= lower.size()) {
    const std::size_t dot = std::min(lower.find('.', start), lower.size());
    const std::string part = lower.substr(start, dot - start);
    // An empty part covers empty text and a trailing dot; the limit of three digits also keeps
    // std::stoi below from overflowing.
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

bool IsWildcardAddress(const std::string& address) {
  const std::string lower = Lower(address);
  return lower == "0.0.0.0" || lower == "::" || lower == "0:0:0:0:0:0:0:0";
}

std::string HostOfHeader(const std::string& header) {
  std::string lower = Lower(Trimmed(header));
  if (!lower.empty() && lower[0] == '[') {
    // An unclosed bracket yields an empty host, which AllowsHost refuses.
    const std::size_t close = lower.find(']');
    return close == std::string::npos ? std::string() : lower.substr(1, close - 1);
  }
  // One colon separates a port; more than one is an IPv6 address.
  const std::size_t colon = lower.find(':');
  if (colon != std::string::npos && lower.find(':', colon + 1) == std::string::npos) {
    return lower.substr(0, colon);
  }
  return lower;
}

HostRules::HostRules(const std::string& listenAddress, const std::vector<std::string>& allowHosts)
    : allowsLoopback_(IsLoopbackAddress(listenAddress) || IsWildcardAddress(listenAddress)) {
  if (allowsLoopback_) names_ = {"localhost", "127.0.0.1", "::1"};
  std::vector<std::string> given = allowHosts;
  if (!IsWildcardAddress(listenAddress)) given.insert(given.begin(), listenAddress);
  for (const std::string& name : given) {
    const std::string host = HostOfHeader(name);
    if (!host.empty() && std::find(names_.begin(), names_.end(), host) == names_.end()) {
      names_.push_back(host);
    }
  }
}

bool HostRules::AllowsHost(const std::string& hostHeader) const {
  const std::string host = HostOfHeader(hostHeader);
  if (host.empty()) return false;
  if (allowsLoopback_ && IsLoopbackAddress(host)) return true;
  return std::find(names_.begin(), names_.end(), host) != names_.end();
}

std::string HostRules::AllowedNames() const {
  std::string names;
  for (const std::string& name : names_) names += (names.empty() ? "" : ", ") + name;
  return names;
}

bool HostRules::IsOwnOrigin(const std::string& origin, const std::string& hostHeader) {
  // Browsers write both the same way (the default port left out), so the
  // page's own origin is its scheme and the Host header.
  return !Trimmed(hostHeader).empty() && Lower(Trimmed(origin)) == "http://" + Lower(Trimmed(hostHeader));
}

bool IsJsonContentType(const std::string& contentType) {
  return Lower(Trimmed(contentType.substr(0, contentType.find(';')))) == "application/json";
}

}  // namespace mprview
