// Form files (".zfp"): a fixed header describing a form stored in the
// printer, then the form's page-language data.  Listing the form files of a
// folder with its filters, and reading and updating single header fields.
//
// Layout (little-endian): 0 header length (= offset of the form data; 319
// without, 959 or more with the 640-byte extension block), 4 ANSI name (25),
// 29 ANSI description (250), 279 form number, 281 flags word (bit 0: offered
// in the driver's form list), 283 form value, 285 attribute block (34), 319
// extension block: 1, 0, UTF-16 name (52 bytes), UTF-16 description from
// block offset 54.  The analyser keeps the page image's offset in the
// extension at file offset 877; nothing here writes there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/types.h"

namespace Forms {

#pragma pack(push, 1)
struct FormAttributeBlock {
    WORD further0;
    BYTE attributeFlag;  // 2 set, 1 clear
    BYTE further2;
    WORD further4;
    WORD paperWidth;  // 0.1 mm
    WORD paperLength;
    WORD printableWidth;
    WORD printableLength;
    WORD paperSizeId;
    BYTE orientation;  // 1 portrait, 2 landscape
    WORD resolution;   // dots per inch
    BYTE colour;       // 1 colour form, 2 monochrome form
    BYTE colourMode;
    BYTE pagesPerSheet;  // 0, 2 or 4
    WORD outputPaperWidth;
    WORD outputPaperLength;
    WORD further26[2];
    WORD outputPaperSizeId;
    WORD zoomRate;  // per cent
};

// Packed as the dialogs hand arrays of it around: its texts may lie at odd
// addresses in an array, so they are copied out (memcpy) rather than pointed at.
struct FormFileEntry {
    WCHAR formName[26];
    WCHAR fileName[260];
    BYTE attributeFlag;
    WORD listId;  // form number + 1000
};
#pragma pack(pop)
static_assert(sizeof(FormAttributeBlock) == 34 && offsetof(FormAttributeBlock, resolution) == 17 &&
              offsetof(FormAttributeBlock, colour) == 19 && offsetof(FormAttributeBlock, zoomRate) == 32);
static_assert(sizeof(FormFileEntry) == 575);

// Offsets and sizes of the form file.
constexpr DWORD kHeaderOnly = 319;        // header length without the extension block
constexpr DWORD kHeaderExtended = 959;    // the least header length with it
constexpr DWORD kHeaderWritten = 960;     // as the analyser writes it
constexpr size_t kHeaderBytes = 285;      // up to the attribute block
constexpr size_t kNameOffset = 4, kNameField = 25;
constexpr size_t kDescOffset = 29, kDescField = 250;
constexpr size_t kNumberOffset = 279, kFlagsOffset = 281, kValueOffset = 283;
constexpr size_t kAttrOffset = 285, kAttrBytes = 34;
constexpr size_t kExtOffset = 319, kExtBytes = 640;
constexpr size_t kExtNameOffset = 2, kExtNameUnits = 26;
constexpr size_t kExtDescOffset = 54, kExtDescField = 586;
constexpr size_t kPageImageOffset = 877;  // the analyser's word in the extension
// The longest descriptions stored: the UTF-16 one ends before the page
// image's offset, the ANSI one within its field.
constexpr size_t kMaxWideDescription = 251;
constexpr size_t kMaxAnsiDescription = 249;

// ReadFormEntry results.
constexpr int kEntryListed = 1, kEntryStop = 2, kEntrySkip = 3;

// Number of forms listed; with entries, the first that many are filled.
// colour 0 = any, else the attribute colour must equal it; resolutionLimit
// 0 = any, else the attribute resolution (signed) must not exceed it.
int EnumFormFiles(LPCWSTR folder, FormFileEntry* entries, int colour, int resolutionLimit, bool nameRequired);
// The same listing in one pass: the entries of the forms listed, in the
// folder's order; their number.  Throws std::bad_alloc when memory runs out.
int ListFormFiles(LPCWSTR folder, std::vector<FormFileEntry>* out, int colour, int resolutionLimit,
                  bool nameRequired);
bool IsListableFormFile(LPCWSTR folder, LPCWSTR file);
int ReadFormEntry(LPCWSTR folder, LPCWSTR file, FormFileEntry* entry, int colour, int resolutionLimit,
                  bool nameRequired);

// 1 or 0, as the form dialogs call them.
int ReadFormFileHeader(LPCWSTR folder, LPCWSTR file, BYTE* flag, WORD* value);
int WriteFormFileHeader(LPCWSTR folder, LPCWSTR file, int flags, WORD value);
int ReadFormFileAttributes(LPCWSTR folder, LPCWSTR file, DWORD* flags);
int WriteFormFileAttributes(LPCWSTR folder, LPCWSTR file, int flag);
// text holds capacity characters (the description is cut to fit).
int ReadFormDescription(LPCWSTR folder, LPCWSTR file, LPWSTR text, size_t capacity);
int WriteFormDescription(LPCWSTR folder, LPCWSTR file, LPCWSTR text);
int ReadFormAttributeBlock(LPCWSTR folder, LPCWSTR file, BYTE* block34);

}  // namespace Forms
