// The simulated machine's one rule for network peers: it only ever reaches
// loopback addresses. A port monitor or a library that sends to a printer's
// address turns that address into a socket address here.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string_view>

#include "platform/base/types.h"

namespace zv {

// `host` is a dotted IPv4 address, an IPv6 address or the name "localhost"
// (any letter case, taken as 127.0.0.1). ERROR_SUCCESS with `sa` and `len`
// filled for a loopback address (127.0.0.0/8, ::1); ERROR_ACCESS_DENIED for
// any other address or any other name, which is never looked up.
DWORD ResolveLoopback(std::string_view host, uint16_t port, sockaddr_storage& sa, socklen_t& len);

}  // namespace zv
