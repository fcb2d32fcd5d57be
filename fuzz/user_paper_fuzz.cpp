// Fuzz target for the user paper sizes: the input is the sample printer's
// user-data document (the user's additions to the model), loaded into a UI
// core of the sample model; then the paper-size binding renumbers, and for
// every user paper (at most 16) selects it, updates it, loads it into the
// user paper-size dialog and finds it by name, registers a paper named from
// the input and deletes it again.  No operation may leave the document and
// the output paper lists disagreeing about a paper it changed.
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_scratch.h"
#include "platform/base/strings.h"
#include "ui/controls/freesize.h"
#include "ui/controls/paperbinding.h"
#include "ui/core/coreelements.h"
#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"

#ifndef ZV_SAMPLE_DIR
#error "ZV_SAMPLE_DIR names the samples folder"
#endif

namespace {

class Binding : public UIProc::CUILogicalPaperSizeData {
public:
    explicit Binding(UICore::CUICore* core) {
        core_ = core;
        functionId_ = 200;
        Renumber();
    }
};

bool Has(UICore::CUICore& core, DWORD f, DWORD id) { return core.FindItem(f, id) != nullptr; }

using fuzz_check::Require;

int g_answer = 0;
int Answer(void*) { return g_answer ^= 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& user = fuzz_scratch::File("user_paper_fuzz", "UCFX.xml");
    if (FILE* f = std::fopen(user.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    uicore_test::FixedFilePath paths(std::string(ZV_SAMPLE_DIR) + "/model/ZVP4500C.XML", user);
    uicore_test::PlainFile file;
    UICore::CUICore core;
    if (!core.Initialize(&paths, &file, nullptr, nullptr)) return 0;
    Binding binding(&core);
    UIProc::CFreeSizeDlg dialog(nullptr, -1, &binding);
    std::vector<DWORD> ids, users;
    core.GetItemIds(200, ids);
    for (DWORD id : ids)
        if (id >= 1000 && users.size() < 16) users.push_back(id);
    const UIProc::PaperMargins margins{WORD(size > 0 ? data[0] : 0), 7, 11, 13};
    std::u16string name;
    for (size_t i = 0; i < size && i < 40; ++i) name += char16_t(data[i] % 2 ? u'a' + data[i] % 26 : u'A' + data[i] % 26);

    for (DWORD id : users) {
        binding.SelectPaper(nullptr, id, (id & 2) ? Answer : nullptr, nullptr, int(id & 1));
        binding.UpdatePaper(margins, id, name, int(id & 1), id % 4000, (id * 7) % 70000);
        if (UICore::CCoreItemInfo* item = core.FindItem(200, id)) dialog.LoadItem(item);
        std::u16string text;
        if (UICore::CCoreItemInfo* item = core.FindItem(200, id); item != nullptr && binding.GetItemText(item, &text))
            dialog.SelectByName(text);
        dialog.SetUnit(int(id & 1));
        dialog.SetWidth(id);
        dialog.SetHeight(id * 3);
    }
    binding.Renumber();
    const DWORD next = binding.NextUserNumber();
    const bool before200 = Has(core, 200, next), before203 = Has(core, 203, next);
    const int registered = binding.RegisterPaper(margins, name, size > 1 ? data[1] & 1 : 1, 1000, 1480);
    if (registered == 0)
        Require(Has(core, 200, next) && Has(core, 203, next), "a registered paper is missing from a list");
    else
        Require(Has(core, 200, next) == before200 && Has(core, 203, next) == before203, "a refused registration changed a list");
    users.push_back(next);
    for (DWORD id : users) {
        const bool in200 = Has(core, 200, id), in203 = Has(core, 203, id);
        int was = 0, needs = 0;
        if (binding.DeletePaper(id, &was, &needs))
            Require(!Has(core, 200, id) && !Has(core, 203, id), "a deleted paper stays in a list");
        else
            Require(Has(core, 200, id) == in200 && Has(core, 203, id) == in203, "a failed deletion changed a list");
    }
    return 0;
}
