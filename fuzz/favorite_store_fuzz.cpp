// Fuzz target for stored favourite values: the input gives the stored value
// of favourite 1000 (any type and size) and "SHOWFIRST" (any type and size);
// the favourite is then chosen, exported and imported again.  Invariants: a
// value that is no whole DEVMODE of the driver is neither applied nor
// exported; an export leaves either a 7,584-byte file or the old file; a
// file just exported is imported again unless the value names another
// device; the store afterwards holds only whole DEVMODEs without a password (but for
// the input's own value).
#include <cstdint>
#include <string>

#include "common/audf.h"
#include "fuzz/favorite_fuzz.h"
#include "fuzz/fuzz_reader.h"
#include "platform/base/files.h"
#include "ui/controls/favoritefile.h"
#include "ui/framework/pages.h"
#include "ui/settings/convpagedev.h"

namespace {

void Store(const std::u16string& key, const WCHAR* name, DWORD type, const std::vector<uint8_t>& bytes) {
    HKEY k = nullptr;
    favorite_fuzz::Require(ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), KEY_ALL_ACCESS, &k, nullptr) == 0,
                         "no favourites key");
    if (!bytes.empty()) ZVAUDFSetValueEx(k, name, 0, type, bytes.data(), DWORD(bytes.size()));
    ZVAUDFCloseKey(k);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace favorite_fuzz;
    UIProc::CPsDlgObj* dialog = Dialog();
    // The sheet's converter keeps its latest trace lines, and the DEVMODE
    // read below adds to them: the list is filled once per process, so that
    // every input starts from a full list (growing, it left allocations for
    // later runs, and libFuzzer followed each of a process's first 32 inputs
    // with a leak check).
    static const bool traceFull = [dialog] {
        auto* manager = dialog->Manager();
        auto& converter = manager->DevmodeConverter();
        std::vector<uint8_t> scratch(DriverDevmode::kSize);
        for (size_t i = 0; i < CConvPageDev::kTraceLinesKept; ++i) {
            if (converter.TraceLines().size() >= CConvPageDev::kTraceLinesKept) break;
            converter.GetDEVMODE(scratch.data(), manager->Core(), 0);
        }
        return converter.TraceLines().size() >= CConvPageDev::kTraceLinesKept;
    }();
    (void)traceFull;
    fuzz_input::Reader in{data, size};
    const std::u16string& key = FavoritesKey();

    const DWORD showType = in.get<uint8_t>() % 8;
    std::vector<uint8_t> show(in.get<uint8_t>() % 12);
    for (auto& b : show) b = in.get<uint8_t>();
    Store(key, UIProc::kShowFirstValue, showType, show);
    (void)UIProc::ReadShowFirst(dialog);

    // The value: a DEVMODE of the current settings with the input laid over
    // it (so that whole and nearly whole DEVMODEs are reached), of any size.
    const DWORD type = in.get<uint8_t>() % 8;
    const size_t length = DriverDevmode::kSize + int(in.get<int8_t>()) * (in.get<uint8_t>() % 4 == 0 ? 7 : 1);
    std::vector<uint8_t> value(DriverDevmode::kSize);
    auto* manager = dialog->Manager();
    manager->DevmodeConverter().GetDEVMODE(value.data(), manager->Core(), 0);
    zv::le::put16(value.data(), DriverDevmode::kFavorite, 1000);
    const std::u16string ownDevice = UIProc::DevmodeDeviceName(value.data());
    value.resize(length, 0);
    for (size_t at = 0; in.n >= 3;) {
        at = (at + in.get<uint16_t>()) % value.size();
        value[at] = in.get<uint8_t>();
    }
    Store(key, u"1000", type, value);
    Require(UIProc::InsertFavoriteItem(dialog, 1000, u"Fuzz", u"", 2475) == 1, "no favourite 1000");
    const bool whole = value.size() == DriverDevmode::kSize &&
                       IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(value.data())) != 0;
    auto chosen = UIProc::ReadStoredFavorite(1000, dialog);
    Require(chosen.has_value() == whole, "a stored value taken for what it is not");
    if (chosen) UIProc::ApplyFavoriteDevmode(dialog, chosen->data());
    // The list's choice, whatever number the value carries.
    UIProc::FavoritesCore(dialog)->SelectItemById(UIProc::kFavoritesFunction, 1000, 0, 0);

    const auto host = zv::MapPath(FilePath());
    Require(zv::ReplaceFileAtomic(host, std::string_view("old file")), "no old file");
    zv::QueueFileAnswer(FilePath());
    zv::QueueBoxAnswer(IDYES);  // the question whether to replace the old file
    const int exported = UIProc::ExportFavorite(dialog);
    const auto file = zv::ReadWholeFile(host);
    Require(file.has_value(), "the export lost the file");
    Require(exported ? file->size() == UIProc::kFavoriteFileSize : *file == "old file", "a failed export changed the file");
    Require(exported == int(whole), "an export of what is no favourite");
    if (exported) {
        zv::ClearAnswers();
        zv::QueueFileAnswer(FilePath());
        zv::QueueBoxAnswer(IDYES);  // the name is taken: rename it
        // Refused only when the input changed the device name: the import
        // takes favourites of this driver alone.
        const bool ownDriver = UIProc::DevmodeDeviceName(value.data()) == ownDevice;
        Require(UIProc::ImportFavorite(dialog) == 1 || !ownDriver, "a file just exported was refused");
    }
    CheckStore(UIProc::kFirstUserFavorite + 1);  // 1000 holds the input
    CleanUp();
    return 0;
}
