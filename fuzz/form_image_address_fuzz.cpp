// Arbitrary bytes as a form's image address from the printer (up to the
// first zero byte, as the text is read): the check
// against the printer's address either refuses it or gives an object that
// starts with "/" and holds only printable ASCII, from an address within its
// bound that names the printer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/forms/webfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    std::string object;
    Forms::WebFileResult why;
    const bool ok = Forms::CheckImageAddress(url.c_str(), "127.0.0.1", object, &why);
    if (ok != (why.error == Forms::WebFileError::None)) std::abort();
    if (!ok) {
        if (!object.empty()) std::abort();
        return 0;
    }
    if (std::strlen(url.c_str()) > Forms::kMaxImageAddress || object.empty() || object[0] != '/') std::abort();
    for (unsigned char c : object)
        if (c <= 0x20 || c >= 0x7f) std::abort();
    if (object.find('#') != std::string::npos) std::abort();
    return 0;
}
