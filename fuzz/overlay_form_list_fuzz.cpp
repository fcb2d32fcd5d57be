// Fuzz target for the overlay-form library's list as the form items of 230
// read it: the input is what a library answers (the count, the count it
// writes back, the ids and the 25-byte names, whether it throws), through
// the load and the refresh of the form items on a UI core of the sample
// model.  Nothing may be read beyond what was allocated or past a name.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/controls/formrequest.h"
#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"
#include "ui/ddi/formdll.h"

#ifndef ZV_SAMPLE_DIR
#error "ZV_SAMPLE_DIR names the samples folder"
#endif

namespace {

const uint8_t* g_data = nullptr;
size_t g_size = 0, g_at = 0;

uint8_t Byte() { return g_at < g_size ? g_data[g_at++] : 0; }
LONG Long() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return LONG(v);
}

LONG Num() {
    const uint8_t mode = Byte();
    if (mode == 0xFF) throw std::runtime_error("library");
    return mode & 0x80 ? Long() : LONG(mode & 0x3F);
}

LONG List(HWND, LONG, LONG last, LONG, LONG* count, LONG* ids, char* names) {
    if (Byte() == 0xFE) throw std::runtime_error("library");
    // Writes exactly the entries it was given room for: last + 1.
    for (LONG i = 0; i <= last; ++i) {
        ids[i] = Long();
        for (size_t k = 0; k < 25; ++k) names[size_t(i) * 25 + k] = char(Byte());
    }
    *count = Long();
    return Byte() & 1;
}

struct Library : UIProc::CFormDll {
    Library() {
        getFormListNum = Num;
        getFormList = List;
    }
    ~Library() override {
        getFormListNum = nullptr;
        getFormList = nullptr;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uicore_test::FixedFilePath paths(std::string(ZV_SAMPLE_DIR) + "/model/ZVP4500C.XML");
    UICore::CUICore core;
    if (!core.Initialize(&paths, nullptr, nullptr, nullptr)) __builtin_trap();
    g_data = data;
    g_size = size;
    g_at = 0;
    Library library;
    UIProc::AddFormItemTo(&core, LONG(UIProc::kNoForm), u"");
    UIProc::LoadFormItems(&core, &library, nullptr, 0);
    std::vector<DWORD> ids;
    core.GetItemIds(UIProc::kFormFunction, ids);
    if (!ids.empty()) core.SelectItemById(UIProc::kFormFunction, ids[ids.size() / 2], nullptr, 0, 0, 0, 1);
    UIProc::RefreshFormItemsOf(&core, &library, nullptr);
    UIProc::RefreshFormItemsOf(&core, &library, nullptr);
    // Every name is at most 25 characters.
    std::vector<UICore::CCoreItemInfo*> items;
    core.GetItems(UIProc::kFormFunction, items);
    for (UICore::CCoreItemInfo* item : items)
        if (const UICore::CCoreBaseInfo* z = item->FindChild(u"z"); z != nullptr && z->Text().size() > 25)
            __builtin_trap();
    return 0;
}
