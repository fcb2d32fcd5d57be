// Arbitrary bytes as a preset file: the records read are whole records of
// the file; a change either leaves the file as it was or writes a file whose
// count matches its records.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/base/files.h"
#include "ui/forms/formpresets.h"

namespace {
const char16_t kFolder[] = u"C:\\fuzzpresets";

std::string Load(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void CheckConsistent(const std::string& before, const std::string& after) {
    // An unchanged file passes even if it is malformed, since arbitrary input need not parse; only
    // a rewritten one has to.
    if (after == before) return;
    std::vector<Forms::FormPresetRecord> records;
    if (!Forms::ParseFormPresets(reinterpret_cast<const uint8_t*>(after.data()), after.size(), false, &records))
        __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path dir = [] {
        auto d = zv::MapPath(std::u16string_view(kFolder));
        std::filesystem::create_directories(d);
        return d;
    }();
    const auto file = dir / "ZVFPRE01.DAT";
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Streaming a std::string writes its full length, zero bytes included, and the temporary
    // closes the file before it is read back.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << input;

    std::vector<Forms::FormPresetRecord> parsed;
    // A 20-byte head and 400 bytes per record must fit: 820 bytes allow two records, and a third
    // would need 1220.
    if (Forms::ParseFormPresets(data, size, true, &parsed) && 20 + parsed.size() * 400 > size) __builtin_trap();
    const auto records = Forms::ReadFormPresets(kFolder, Forms::kPresetFiles);
    if (records.size() > size / 400) __builtin_trap();

    Forms::FormPreset p;
    p.kind = Forms::kPresetFiles;
    // Borrowing the first stored name gives the update one the file already holds; with no records
    // the name stays as constructed.
    if (!records.empty()) std::memcpy(p.presetName, records[0].presetName, sizeof p.presetName);
    p.value827 = 5;
    std::string before = Load(file);
    Forms::UpdateFormPreset(kFolder, p);
    std::string after = Load(file);
    CheckConsistent(before, after);
    Forms::DeleteFormPreset(kFolder, Forms::kPresetFiles, u"A");
    // The state after the update becomes the baseline, so this check judges the deletion alone.
    before = after;
    after = Load(file);
    CheckConsistent(before, after);
    // The limit is on the input's size, not on the file as the update and deletion left it.
    if (size < 100000) {
        Forms::AddFormPreset(kFolder, p);
        // Here `after` still holds the state from before the addition, so it serves as the
        // baseline.
        CheckConsistent(after, Load(file));
    }
    return 0;
}
