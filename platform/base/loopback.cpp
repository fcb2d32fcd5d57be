// Loopback-only peer addresses.
#include "platform/base/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <string>

#include "platform/base/strings.h"

namespace zv {

// Parses a host as an IPv4 and then an IPv6 literal and fills the socket address when it is
// loopback, without any name lookup.
DWORD ResolveLoopback(std::string_view host, uint16_t port, sockaddr_storage& sa, socklen_t& len) {
  std::string a(host);
  // An embedded zero would end c_str() early, so inet_pton would judge just the part before it.
  if (a.find('\0') != std::string::npos) return ERROR_ACCESS_DENIED;
  if (EqualsNoCase(std::string_view(a), std::string_view("localhost"))) a = "127.0.0.1";
  std::memset(&sa, 0, sizeof(sa));
  auto* v4 = reinterpret_cast<sockaddr_in*>(&sa);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&sa);
  if (inet_pton(AF_INET, a.c_str(), &v4->sin_addr) == 1) {
    // In host order the top byte is the first number of the address.
    if ((ntohl(v4->sin_addr.s_addr) >> 24) != 127) return ERROR_ACCESS_DENIED;
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    len = sizeof(sockaddr_in);
    return ERROR_SUCCESS;
  }
  if (inet_pton(AF_INET6, a.c_str(), &v6->sin6_addr) == 1) {
    if (!IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr)) return ERROR_ACCESS_DENIED;
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    len = sizeof(sockaddr_in6);
    return ERROR_SUCCESS;
  }
  return ERROR_ACCESS_DENIED;
}

}  // namespace zv
