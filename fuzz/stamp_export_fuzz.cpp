// The stamp bitmap export with arbitrary record, field and request bytes and
// sizes.  The request's page and image sizes are held small and the call's
// budget is small so that a run stays quick; every call answers 0 with both blocks null, or 1 with both
// set (or both null in mode 1), a header of the asked size and bit count,
// and frees cleanly.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/base/endian.h"
#include "platform/gdi/measure.h"
#include "ui/stamp/stampexport.h"

namespace {

using fuzz_check::Require;

// Every surface of a call at most 256 KiB: the pages and images below fit,
// a printed security tile (2,048 pixels a side and more) does not.
constexpr uint64_t kBudget = uint64_t{256} << 10;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
        return true;
    }();
    (void)once;
    if (size < 4) return 0;
    // Sizes of the three records from the first bytes.
    const size_t recordSize = std::min<size_t>(data[0] * 4u, 904);
    const size_t fieldsSize = 1630 + data[1] % 12;
    const size_t requestSize = 36 + data[2] % 8;
    data += 4, size -= 4;
    std::vector<BYTE> record(std::max<size_t>(recordSize, 1)), fields(fieldsSize), request(requestSize);
    auto take = [&](std::vector<BYTE>& into, size_t n) {
        const size_t k = std::min(n, size);
        if (k) std::memcpy(into.data(), data, k);
        data += k, size -= k;
    };
    take(request, requestSize);
    take(record, recordSize);
    take(fields, fieldsSize);
    // Small pages and images: the sign and zero cases stay, the magnitude
    // is bounded.
    for (size_t at : {size_t(0), size_t(4), size_t(20), size_t(24)}) {
        if (at + 4 > request.size()) continue;
        const int32_t v = int32_t(zv::le::get32(request.data(), at));
        zv::le::put32(request.data(), at, uint32_t(v % 97));
    }
    void* info = reinterpret_cast<void*>(1);
    void* bits = reinterpret_cast<void*>(1);
    const int ok = StampExport::CDrawStampPage(kBudget).Draw(&info, &bits, record.data(), recordSize, fields.data(),
                                                      fieldsSize, request.data(), requestSize);
    if (!ok) {
        Require(info == nullptr && bits == nullptr);
        return 0;
    }
    Require((info == nullptr) == (bits == nullptr));
    if (info) {
        const auto& h = static_cast<const BITMAPINFO*>(info)->bmiHeader;
        Require(h.biSize == 40 && h.biPlanes == 1 && h.biWidth > 0 && h.biHeight != 0);
        Require(StampExport::ColourCountOfBitCount(h.biBitCount) >= 0);
    }
    StampExport::FreeDib(&info, &bits);
    Require(info == nullptr && bits == nullptr);
    return 0;
}
