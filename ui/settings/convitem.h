// ConvItem: one row of the data-driven conversion between a settings record
// (the driver DEVMODE or the device-property record) and a UI function, and
// the five constant tables of the driver.
#pragma once

#include <cstddef>
#include <map>

#include "platform/base/types.h"

struct ConvItem {
    DWORD functionId;
    DWORD kind;          // 1 number or flag, 2 standard DEVMODE field, 7 text, 8 four-bit field
    DWORD offset1;       // byte offset in the record, above 0
    DWORD offset2;       // further places written with the same value (0 = none)
    DWORD offset3;
    DWORD maskOrIndex;   // kind 1: flag mask (0 = plain number); kind 8: field index
    DWORD width;         // bits: 16 or 32 for kind 1; field size for kind 7
    const WCHAR* text;   // scaling or on/off values (kind 1), the dmFields bit (kind 2)
};

inline constexpr DWORD kConvKindNumber = 1;
inline constexpr DWORD kConvKindStandard = 2;
inline constexpr DWORD kConvKindText = 7;
inline constexpr DWORD kConvKindNibble = 8;

struct ConvTable {
    const ConvItem* rows;
    size_t count;
    size_t recordSize;  // size of the record the rows address
};

extern const ConvTable StandardFieldItems;
extern const ConvTable PrivateFieldItems;
extern const ConvTable JapaneseSourceItems;
extern const ConvTable SourceDetailItems;
extern const ConvTable DevicePropertyItems;

// Lookup from function id to row, as the conversion objects keep it.
using ConvItemMap = std::map<DWORD, const ConvItem*>;
void FillConvItemMap(ConvItemMap* map, const ConvTable& table);
// The lookup of a table as FillConvItemMap fills it, made once for the
// process and shared (the tables are constant); the table must live as long
// as the process, as the driver's five do.
const ConvItemMap& KeptConvItemMap(const ConvTable& table);

// The parsed text of a row.  An operator is '*' or '/'.
struct ConvRowText {
    char readOp = '*';
    LONG readFactor = 1;
    char writeOp = '*';
    LONG writeFactor = 1;
    LONG onValue = 1;
    LONG offValue = 2;
    LONG number = 0;  // kind 2: the dmFields bit
    bool valid = true;  // false when a number is malformed or too long
};

// Reads the text of a row with the given kind and mask.  Blanks are ignored;
// numbers are decimal, hexadecimal after "0x" or octal after a leading 0.  A
// number longer than the bounded buffer, or with characters its base does not
// allow, marks the text invalid.
ConvRowText ParseConvRowText(const WCHAR* text, DWORD kind, DWORD mask);

// Checks a row against the record it addresses: kind-1 widths of 16 or 32
// (another width is allowed and converts nothing), offsets with the whole
// field inside the record, a kind-8 row with an offset and an index below 8,
// a kind-2 row with a bit, texts that parse, and no factor of 0.  Returns
// null when the row is sound, else a short reason.
const char* CheckConvItem(const ConvItem& row, size_t recordSize);
