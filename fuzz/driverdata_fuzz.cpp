// Fuzz target for the driver data items on a block from another program:
// arbitrary bytes are the block (its DEVMODE parts wherever its offsets put
// them, inside a buffer the harness sizes so that every 16-bit offset fits),
// an item id and a value.  The items run through range, get and set on the
// sample model's UI core with answer structures and arrays the harness owns.
// Input: 1 byte operation, 1 byte item index, 4 bytes value words, then the
// block.  The core is the model's loaded core, put back into its loaded state
// for each input (fuzz/ui_model_fuzz.h).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/ui_model_fuzz.h"
#include "platform/base/endian.h"
#include "ui/core/uicore.h"
#include "ui/ddi/logprinter.h"
#include "ui/settings/convpagedev.h"
#include "ui/settings/driver_devmode.h"
#include "ui/settings/driverdata_items.h"

#ifndef ZV_SAMPLE_MODEL
#error "ZV_SAMPLE_MODEL names the sample model"
#endif

namespace {

namespace le = zv::le;

using ui_model_fuzz::LoadedCore;

using fuzz_check::Require;

constexpr DWORD kIds[] = {10, 20, 30, 40, 50, 60, 90, 120, 130, 140, 150, 160, 170, 180, 190, 202, 210, 220, 230, 280, 7};
// Every place an offset can name, plus the largest part.
constexpr size_t kBlockSize = 32768 + 6780;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const int op = data[0] % 3;
    const DWORD id = kIds[data[1] % (sizeof kIds / sizeof kIds[0])];
    const WORD w0 = le::get16(data, 2), w1 = le::get16(data, 4);
    std::vector<BYTE> block(kBlockSize, 0);
    std::memcpy(block.data(), data + 6, std::min(size - 6, block.size()));

    std::vector<BYTE> working(DriverDevmode::kSize, 0);
    const int built = ZVDI::BuildWorkingDevmode(block.data(), working.data());
    if (built != 0) {
        Require(built == -2, "a refused block answers -2");
        return 0;
    }

    static LoadedCore loaded(u"" ZV_SAMPLE_MODEL);
    UICore::CUICore* core = loaded.Get();
    Require(core != nullptr, "the sample model does not load");
    UIProc::CLogPrinter log;
    log.Load(core);
    CConvPageDev conv;
    ConvPageDevSource source;
    source.callType = 0;
    if (!conv.Initialize(nullptr, working.data(), source, &log, 0, nullptr)) return 0;
    if (!conv.SetDEVMODEtoUICore(working.data(), core)) return 0;

    ZVDI::ZvdiContext context;
    context.core = core;
    context.holderCore = core;
    context.logPrinter = &log;

    // The answer: room for every structure, its array pointers set to an
    // array the harness owns and sized by a first call, as a caller does.
    std::vector<BYTE> answer(64, 0);
    le::put16(answer.data(), 0, w0);
    le::put16(answer.data(), 2, w1);
    le::put32(answer.data(), 4, w1 & 1 ? 40 : 36);
    std::vector<WORD> array;
    const std::vector<BYTE> before = block;
    int result;
    if (op == 0) {
        // The paper-size range answers only to its versioned header, the
        // first call as the second: a caller sizes the array by the count
        // that call gives.
        if (id == 202) {
            le::put32(answer.data(), 0, 1);
            le::put32(answer.data(), 4, w1 & 1 ? 40 : 36);
        }
        std::vector<BYTE> probe = answer;
        ZVDI::ZvdiGetRange(context, block.data(), id, reinterpret_cast<INT_PTR>(probe.data()));
        size_t count = std::max<size_t>({le::get16(probe.data(), 0), le::get16(probe.data(), 8), le::get32(probe.data(), 24)});
        array.assign(std::min<size_t>(count, 4096) + 1, 0);
        WORD* p = array.data();
        const size_t at = id == 30 ? 10 : id == 202 ? 32 : 8;
        std::memcpy(answer.data() + at, &p, sizeof p);
        // Only a model's own answers are trusted: skip a probe that named no
        // array count.
        if (count > 4096) return 0;
        result = ZVDI::ZvdiGetRange(context, block.data(), id, reinterpret_cast<INT_PTR>(answer.data()));
        Require(before == block, "a range changed the block");
    } else if (op == 1) {
        result = ZVDI::ZvdiGetData(context, block.data(), id, reinterpret_cast<INT_PTR>(answer.data()));
        Require(before == block, "a get changed the block");
    } else {
        const bool byValue = id == 10 || id == 20 || id == 40 || id == 50 || id == 60 || id == 150 || id == 170 ||
                             id == 180 || id == 210 || id == 220 || id == 280;
        const INT_PTR value = byValue ? INT_PTR(w0) : reinterpret_cast<INT_PTR>(answer.data());
        result = ZVDI::ZvdiSetData(context, &conv, block.data(), id, value);
        if (result != 0) Require(before == block, "a failed set changed the block");
    }
    Require(result == 0 || result == -1 || result == -2 || result == -3 || result == -7, "an unknown result");
    return 0;
}
