// Fuzz target for the import of configuration files: the input is the file
// the user picks, imported into the sample printer with every question
// answered Yes.  Invariant: the store afterwards holds only whole DEVMODEs of
// the driver with no password, and at most one new favourite, which has its
// stored settings.
#include <cstdint>

#include "fuzz/favorite_fuzz.h"
#include "platform/base/files.h"
#include "ui/controls/favoritefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace favorite_fuzz;
    UIProc::CPsDlgObj* dialog = Dialog();
    Require(zv::ReplaceFileAtomic(zv::MapPath(FilePath()), std::span<const uint8_t>(data, size)), "no input file");
    zv::QueueFileAnswer(FilePath());
    for (int i = 0; i < 4; ++i) zv::QueueBoxAnswer(IDYES);
    const int added = UIProc::ImportFavorite(dialog);
    const std::vector<DWORD> users = UserFavorites();
    Require(users.size() == (added ? 1u : 0u), "an import left the list wrong");
    for (DWORD id : users) Require(UIProc::ReadStoredFavorite(id, dialog).has_value(), "an imported favourite without settings");
    CheckStore();
    CleanUp();
    return 0;
}
