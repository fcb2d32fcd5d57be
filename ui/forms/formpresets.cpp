/*
 * Keeps form presets in a file of fixed-size records. Reading goes through PresetPath, Load and
 * ParseFormPresets; a change copies the loaded records, alters the copy and has Store rewrite the
 * file from the old bytes and the new records. ReadFormPresets insists on the known version, while
 * the changing functions accept other versions and keep the header's version as it was. There is
 * no lock between loading and storing, so callers must not let two changes to one file overlap.
 */
#include "ui/forms/formpresets.h"

#include <cstring>
#include <optional>
#include <string>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "ui/forms/formfolder.h"
#include "ui/forms/formnames.h"

namespace Forms {
namespace {

constexpr char kMagic[] = "ZAVROFORM PRESET";  // 16 bytes, no terminator in the file
constexpr size_t kRecord = sizeof(FormPresetRecord);
// A preset file larger than this is not read (about 2600 records).
constexpr size_t kMaxPresetFile = 1u << 20;

template <size_t N>
void CopyField(WCHAR (&dst)[N], const WCHAR* src) {
    // Copies at most N - 1 characters and zeroes the rest, so the field is always terminated and
    // carries no leftover memory into the file. A null src gives an empty field.
    size_t n = 0;
    for (; src && n + 1 < N && src[n]; ++n) dst[n] = src[n];
    for (; n < N; ++n) dst[n] = 0;
}

// Names as the record holds them: cut to the field.
using PresetKey = WCHAR[42];
// Units after the first zero are ignored, and two fields with all 42 units equal match even
// without a terminator.
bool SameName(const PresetKey& a, const PresetKey& b) {
    for (size_t n = 0; n < 42; ++n) {
        if (a[n] != b[n]) return false;
        if (!a[n]) return true;
    }
    return true;
}

// An empty path means failure. Any kind but kPresetFiles ignores folder and uses the data folder,
// which GetFormDataFolder creates if needed, even when a preset is only being read.
std::filesystem::path PresetPath(LPCWSTR folder, int kind) {
    WCHAR path[kMaxPath] = {};
    if (kind == kPresetFiles) {
        if (!folder || !folder[0]) return {};
        size_t n = 0;
        while (n < kMaxPath - 1 && folder[n]) path[n] = folder[n], ++n;
        // A folder of 260 characters or more is refused, since a cut path would name a different
        // folder.
        if (folder[n]) return {};
        if (!AppendPathComponent(path, u"ZVFPRE01.DAT")) return {};
    } else {
        if (!GetFormDataFolder(path) || !AppendPathComponent(path, u"ZVFPRE02.DAT")) return {};
    }
    return zv::MapPath(std::u16string_view(path));
}

struct PresetFile {
    std::filesystem::path path;
    std::string bytes;  // the whole file
    std::vector<FormPresetRecord> records;
};

// The file of the kind, all of it; nullopt when it is missing, unreadable or
// no preset file.
std::optional<PresetFile> Load(LPCWSTR folder, int kind, bool checkVersion) {
    PresetFile f;
    f.path = PresetPath(folder, kind);
    if (f.path.empty()) return std::nullopt;
    auto bytes = zv::ReadWholeFile(f.path, kMaxPresetFile + 1);
    if (!bytes || bytes->size() > kMaxPresetFile) return std::nullopt;
    f.bytes = std::move(*bytes);
    if (!ParseFormPresets(reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size(), checkVersion, &f.records))
        return std::nullopt;
    return f;
}

// The file with its records replaced: the header's count, the records, and
// whatever followed the counted records before.
bool Store(const PresetFile& f, const std::vector<FormPresetRecord>& records, size_t oldCount, bool created = false) {
    // oldCount must be the count in f.bytes, not the new one, as it locates the trailing bytes.
    // After deleting one of three records the tail is still taken from offset 20 + 3 * 400 = 1220,
    // which ParseFormPresets has shown to lie within the file.
    std::string out = f.bytes.substr(0, kPresetHeaderBytes);
    zv::le::put16(out.data(), 18, static_cast<uint16_t>(records.size()));
    out.append(reinterpret_cast<const char*>(records.data()), records.size() * kRecord);
    out.append(f.bytes, kPresetHeaderBytes + oldCount * kRecord);
    // A new file is writable by the group, as its shared folder; an existing
    // one keeps its mode.
    return zv::ReplaceFileAtomic(f.path, out, created ? 0660 : -1);
}

}  // namespace

bool ParseFormPresets(const uint8_t* bytes, size_t size, bool checkVersion, std::vector<FormPresetRecord>* records) {
    if (records) records->clear();
    if (size < kPresetHeaderBytes || std::memcmp(bytes, kMagic, 16) != 0) return false;
    if (checkVersion && zv::le::get16(bytes, 16) != kPresetVersion) return false;
    const size_t count = zv::le::get16(bytes, 18);
    // Only whole records count: 1619 bytes leave room for 3, 1620 for 4. Bytes beyond the counted
    // records are accepted.
    if (count > (size - kPresetHeaderBytes) / kRecord) return false;
    if (records) {
        records->resize(count);
        if (count) std::memcpy(records->data(), bytes + kPresetHeaderBytes, count * kRecord);
    }
    return true;
}

FormPresetRecord MakeFormPresetRecord(const FormPreset& p) {
    FormPresetRecord r;
    // Clearing the whole record first gives zero and reserved their zero bytes.
    std::memset(&r, 0, sizeof r);
    r.one = 1;
    CopyField(r.presetName, p.presetName);
    r.kind = static_cast<WORD>(p.kind);
    CopyField(r.firstName, p.firstName);
    CopyField(r.firstFile, p.firstFile);
    CopyField(r.secondName, p.secondName);
    CopyField(r.secondFile, p.secondFile);
    r.value827 = p.value827;
    r.one318 = 1;
    r.value828 = p.value828;
    r.value829 = p.value829;
    return r;
}

std::vector<FormPresetRecord> ReadFormPresets(LPCWSTR folder, int kind) {
    auto f = Load(folder, kind, true);
    std::vector<FormPresetRecord> out;
    if (!f) return out;
    for (const auto& r : f->records)
        if (r.kind == kind) out.push_back(r);
    return out;
}

// Names are not compared, so adding an existing name appends a second record; update and delete
// then reach only the first of them.
int AddFormPreset(LPCWSTR folder, const FormPreset& preset) {
    const auto path = PresetPath(folder, preset.kind);
    if (path.empty()) return 0;
    std::optional<PresetFile> f;
    std::error_code ec;
    const bool created = !std::filesystem::exists(path, ec);
    if (!created) {
        f = Load(folder, preset.kind, false);
        // An existing file that cannot be loaded makes the add fail, so it is not replaced by a
        // new one.
        if (!f) return 0;
    } else {
        f.emplace();
        f->path = path;
        f->bytes.assign(kMagic, 16);
        // The explicit length is needed because the zero bytes would otherwise end the text at
        // once.
        f->bytes.append("\0\x01\0\0", 4);  // version 256, count 0
    }
    // The header holds the count in 16 bits, so 65535 records is the most it can express.
    if (f->records.size() >= 0xFFFF) return 0;
    auto records = f->records;
    records.push_back(MakeFormPresetRecord(preset));
    return Store(*f, records, f->records.size(), created) ? 1 : 0;
}

int UpdateFormPreset(LPCWSTR folder, const FormPreset& preset) {
    auto f = Load(folder, preset.kind, false);
    if (!f) return 0;
    const FormPresetRecord built = MakeFormPresetRecord(preset);
    auto records = f->records;
    for (auto& r : records) {
        // The built record's name is compared because it is already cut to 41 characters, as the
        // stored one was; a longer name from the caller still finds its record.
        if (r.kind == preset.kind && SameName(r.presetName, built.presetName)) {
            r = built;
            return Store(*f, records, f->records.size()) ? 1 : 0;
        }
    }
    return 1;
}

int DeleteFormPreset(LPCWSTR folder, int kind, LPCWSTR presetName) {
    if (!presetName) return 0;
    auto f = Load(folder, kind, false);
    if (!f) return 0;
    PresetKey key;
    // Cut like a stored name, so that a longer presetName finds the record it was saved under.
    CopyField(key, presetName);
    auto records = f->records;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].kind == kind && SameName(records[i].presetName, key)) {
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
            return Store(*f, records, f->records.size()) ? 1 : 0;
        }
    }
    return 1;
}

}  // namespace Forms
