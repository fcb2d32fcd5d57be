// Peers of the simulated machine: loopback addresses only, names never looked up.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "platform/base/loopback.h"

namespace {

TEST(ResolveLoopback, OnlyLoopbackAddressesAndLocalhost) {
  struct Case {
    const char* host;
    bool ok;
    int family;
  } cases[] = {{"127.0.0.1", true, AF_INET},   {"127.200.3.4", true, AF_INET}, {"localhost", true, AF_INET},
               {"LocalHost", true, AF_INET},   {"::1", true, AF_INET6},        {"10.0.0.1", false, 0},
               {"128.0.0.1", false, 0},        {"::2", false, 0},              {"example.org", false, 0},
               {"", false, 0},                 {"127.0.0.1 ", false, 0},       {"localhost.", false, 0}};
  for (auto& c : cases) {
    sockaddr_storage sa{};
    socklen_t len = 0;
    DWORD rc = zv::ResolveLoopback(c.host, 161, sa, len);
    EXPECT_EQ(c.ok ? ERROR_SUCCESS : ERROR_ACCESS_DENIED, rc) << c.host;
    // A refused host has no address to look at; family 0 in its row is only a filler.
    if (!c.ok) continue;
    EXPECT_EQ(c.family, sa.ss_family) << c.host;
    uint16_t port = c.family == AF_INET ? reinterpret_cast<sockaddr_in*>(&sa)->sin_port
                                        : reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port;
    EXPECT_EQ(161, ntohs(port));
    EXPECT_EQ(c.family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6), len);
  }
  sockaddr_storage sa{};
  socklen_t len = 0;
  // The view holds 11 characters: the 9 of the address, a NUL and an x. Reading it as a C string
  // would stop at the NUL and wrongly accept it.
  EXPECT_EQ(ERROR_ACCESS_DENIED, zv::ResolveLoopback(std::string_view("127.0.0.1\0x", 11), 1, sa, len));
}

}  // namespace
