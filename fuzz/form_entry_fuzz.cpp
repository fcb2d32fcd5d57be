// Arbitrary bytes as a form file: listed with each filter, every field read,
// and every field written on a copy; a write changes no byte outside its
// field and never the page image's offset.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/base/files.h"
#include "ui/forms/formfile.h"

namespace {
const char16_t kFolder[] = u"C:\\fuzzforms";

std::vector<uint8_t> Load(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path dir = [] {
        auto d = zv::MapPath(std::u16string_view(kFolder));
        std::filesystem::create_directories(d);
        return d;
    }();
    const auto file = dir / "F.zfp";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the first reader opens the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);

    Forms::FormFileEntry entries[2] = {};
    for (int colour : {0, 2})
        for (bool names : {false, true}) {
            const int n = Forms::EnumFormFiles(kFolder, entries, colour, 600, names);
            // The folder is meant to hold just F.zfp, so a listing finds it or filters it out: 0
            // or 1, although the array has room for two.
            if (n < 0 || n > 1) __builtin_trap();
            if (n && (entries[0].formName[25] != 0 || entries[0].fileName[259] != 0)) __builtin_trap();
        }
    BYTE flag = 0, block[34];
    WORD value = 0;
    DWORD flags = 0;
    WCHAR text[300];
    Forms::ReadFormFileHeader(kFolder, u"F.zfp", &flag, &value);
    Forms::ReadFormFileAttributes(kFolder, u"F.zfp", &flags);
    Forms::ReadFormAttributeBlock(kFolder, u"F.zfp", block);
    if (Forms::ReadFormDescription(kFolder, u"F.zfp", text, 300)) {
        // The scan stops at 300, so a text without a terminator ends with n at 300 and trips the
        // same check as one that is too long.
        size_t n = 0;
        while (n < 300 && text[n]) ++n;
        if (n > 251) __builtin_trap();
    }

    // Results are ignored because a short or malformed file may refuse a write; what counts is the
    // file afterwards, compared with the input below.
    Forms::WriteFormFileHeader(kFolder, u"F.zfp", 2, 0x1234);
    Forms::WriteFormFileAttributes(kFolder, u"F.zfp", 1);
    Forms::WriteFormDescription(kFolder, u"F.zfp", u"fuzz description");
    const auto after = Load(file);
    // Must come before the loop, which indexes the reloaded bytes up to the input's size.
    if (after.size() != size) __builtin_trap();
    for (size_t i = 0; i < size; ++i) {
        // Half-open ranges the three writes may touch: 250 bytes from 29, 4 from 281, the single
        // byte 287 and 504 from 373. The gaps count as well: a change to byte 280 or 286 traps.
        const bool field = (i >= 29 && i < 279) || (i >= 281 && i < 285) || i == 287 || (i >= 373 && i < 877);
        if (!field && after[i] != data[i]) __builtin_trap();
    }
    return 0;
}
