// Arbitrary bytes as a reply's header block, cut into lines at each LF: the
// status and the length are those of the last head, and a usable length is
// only ever one that some line spelled in digits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/inet/inet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zv::inet::ReplyHead head;
    const char* text = reinterpret_cast<const char*>(data);
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && text[end] != '\n') ++end;
        if (end < size) ++end;
        zv::inet::ParseHeaderLine(head, text + at, end - at);
        at = end;
    }
    if (head.status > 999) std::abort();
    if (head.hasLength) {
        const std::string digits = std::to_string(head.length);
        if (std::string(text, size).find(digits) == std::string::npos) std::abort();
    }
    return 0;
}
