// Form presets: named combinations of a first and a second form and three
// settings of the form dialogs.  Presets of form files live in
// "ZVFPRE01.DAT" of the form-file folder (kind 1), presets of the printer's
// forms in "ZVFPRE02.DAT" of the forms data folder (kind 5).
//
// File: "ZAVROFORM PRESET", version 256 and the record count (20 bytes),
// then 400-byte records in the order of adding.  Every change writes the
// whole file to a temporary file in the same folder and renames it over the
// old one, so that an interrupted change leaves the old file whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/types.h"

namespace Forms {

constexpr int kPresetFiles = 1, kPresetPrinter = 5;
constexpr size_t kPresetHeaderBytes = 20;
constexpr uint16_t kPresetVersion = 256;

#pragma pack(push, 1)
struct FormPresetRecord {
    WORD one;  // 1
    WCHAR presetName[42];
    WORD kind;
    WCHAR firstName[26];
    WCHAR firstFile[30];
    WCHAR secondName[26];
    WCHAR secondFile[30];
    WORD value827;
    DWORD zero;
    WORD one318;  // 1
    BYTE value828;
    BYTE value829;
    BYTE reserved[78];
};
#pragma pack(pop)
static_assert(sizeof(FormPresetRecord) == 400 && offsetof(FormPresetRecord, kind) == 86 &&
              offsetof(FormPresetRecord, secondFile) == 252 && offsetof(FormPresetRecord, value828) == 320);

// The preset the dialogs hand over; texts longer than their record fields
// are cut to them (41, 25 and 29 characters).
struct FormPreset {
    int kind = kPresetFiles;
    WCHAR folder[260] = {};  // the form-file folder (kind 1)
    WORD value827 = 0;
    WCHAR firstName[26] = {};
    BYTE value828 = 0;
    WCHAR firstFile[30] = {};
    WCHAR secondName[26] = {};
    BYTE value829 = 0;
    WCHAR secondFile[30] = {};
    WCHAR presetName[42] = {};
};

// The records of that kind in file order; none when there are none, the file
// is not a preset file of version 256, or its count exceeds its records.
std::vector<FormPresetRecord> ReadFormPresets(LPCWSTR folder, int kind);
// 1 or 0.  Update and delete change the first record of the preset's kind
// and name (compared exactly); no such record: 1 with nothing changed.
int AddFormPreset(LPCWSTR folder, const FormPreset& preset);
int UpdateFormPreset(LPCWSTR folder, const FormPreset& preset);
int DeleteFormPreset(LPCWSTR folder, int kind, LPCWSTR presetName);

// The record built from a preset.
FormPresetRecord MakeFormPresetRecord(const FormPreset& preset);
// The preset records of a file's bytes: false when the bytes are no preset
// file (magic text, a count larger than the records; the version when
// checkVersion).
bool ParseFormPresets(const uint8_t* bytes, size_t size, bool checkVersion, std::vector<FormPresetRecord>* records);

}  // namespace Forms
