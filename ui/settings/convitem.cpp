// The five conversion tables of the driver and the reader of row texts.
#include "ui/settings/convitem.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "ui/settings/driver_devmode.h"

namespace {

// Maps UI function ids to places in a settings record through constant tables, and supplies the
// helpers that make those tables usable. Table wraps each row array with its row count and the
// size of the record it addresses. KeptConvItemMap turns such a table into a shared id-to-row
// lookup by way of FillConvItemMap. ParseConvRowText splits a row's text into operators and
// numbers, and CheckConvItem uses the same parser to test a row against the record size. Kind,
// mask and text must agree, because the kind and mask decide what the numbers in the text mean.
constexpr ConvItem kStandard[] = {
    {201, 2, 88, 0, 0, 0, 16, u"0x200"},
    {300, 2, 86, 0, 0, 0, 16, u"0x100"},
    {599, 1, 2344, 0, 0, 0x40, 32, u""},
    {527, 1, 2344, 0, 0, 0x20, 32, u""},
    {800, 2, 76, 0, 0, 0, 16, u"1"},
    {801, 2, 92, 2392, 0, 0, 16, u"0x800"},
    {804, 1, 222, 0, 0, 0, 16, u""},
};

// Rows may share a word: 503 and 504 are masks 0x1 and 0x2 of the word at 238, and 204 to 209 are
// four-bit fields 0 to 5 of the 32-bit word at 2336. A row with three offsets, such as 409, keeps
// one value in three places. A new flag needs a mask that leaves its neighbours' bits alone.
constexpr ConvItem kPrivate[] = {
    {223, 1, 2340, 0, 0, 0x4000, 32, u"0,-1"},
    {240, 1, 2332, 0, 0, 0, 16, u""},
    {217, 1, 2454, 0, 0, 0, 16, u""},
    {215, 1, 2462, 0, 0, 0, 16, u""},
    {248, 1, 2372, 0, 0, 0, 16, u""},
    {826, 1, 2208, 0, 0, 0, 32, u""},
    {816, 1, 2448, 0, 0, 0, 16, u""},
    {810, 1, 266, 0, 0, 0, 16, u""},
    {834, 1, 2374, 0, 0, 0, 16, u""},
    {808, 1, 2316, 0, 0, 0x10, 32, u"2,1"},
    {809, 1, 2340, 0, 0, 0x1, 32, u"2,1"},
    {818, 1, 2340, 0, 0, 0x8, 32, u"1,2"},
    {803, 1, 238, 0, 0, 0x1000, 16, u"1,0"},
    {301, 1, 270, 0, 0, 0, 16, u"/10,*10"},
    {302, 1, 272, 0, 0, 0, 16, u"/10,*10"},
    {303, 1, 2334, 0, 0, 0, 16, u""},
    {415, 1, 274, 0, 0, 0, 16, u""},
    {416, 1, 276, 0, 0, 0, 16, u""},
    {406, 1, 2394, 0, 0, 0, 16, u""},
    {407, 1, 2396, 0, 0, 0, 16, u""},
    {409, 1, 2400, 2416, 2432, 0, 16, u""},
    {410, 1, 2402, 2418, 2434, 0, 16, u""},
    {411, 1, 2404, 2420, 2436, 0, 16, u""},
    {412, 1, 2406, 2422, 2438, 0, 16, u"*-1,*-1"},
    {413, 1, 2408, 2424, 2440, 0, 16, u"*-1,*-1"},
    {414, 1, 2410, 2426, 2442, 0, 16, u"*-1,*-1"},
    {408, 1, 2468, 0, 0, 0, 32, u""},
    {417, 1, 2360, 0, 0, 0, 16, u""},
    {418, 1, 2362, 0, 0, 0, 16, u""},
    {513, 1, 2456, 0, 0, 0x1, 16, u""},
    {560, 1, 2348, 0, 0, 0x40, 32, u""},
    {503, 1, 238, 0, 0, 0x1, 16, u""},
    {504, 1, 238, 0, 0, 0x2, 16, u""},
    {500, 1, 238, 0, 0, 0x8, 16, u""},
    {505, 1, 238, 0, 0, 0x10, 16, u""},
    {506, 1, 238, 0, 0, 0x80, 16, u""},
    {510, 1, 238, 0, 0, 0x200, 16, u""},
    {537, 1, 238, 0, 0, 0x800, 16, u""},
    {543, 1, 280, 0, 0, 0x1000, 16, u""},
    {544, 1, 2316, 0, 0, 0x10000000, 32, u""},
    {521, 1, 280, 0, 0, 0x1, 16, u""},
    {522, 1, 280, 0, 0, 0x8, 16, u""},
    {520, 1, 280, 0, 0, 0x100, 16, u""},
    {524, 1, 2450, 0, 0, 0x2, 16, u""},
    {512, 1, 2450, 0, 0, 0x10, 16, u""},
    {549, 1, 2450, 0, 0, 0x8, 16, u""},
    {557, 1, 2450, 0, 0, 0x400, 16, u""},
    {566, 1, 2450, 0, 0, 0x80, 16, u""},
    {558, 1, 2450, 0, 0, 0x100, 16, u""},
    {559, 1, 2450, 0, 0, 0x200, 16, u""},
    {528, 1, 2316, 0, 0, 0x2, 32, u"2,1"},
    {523, 1, 2340, 0, 0, 0x20, 32, u""},
    {526, 1, 2344, 0, 0, 0x1, 32, u""},
    {525, 1, 2344, 0, 0, 0x4, 32, u""},
    {590, 1, 2344, 0, 0, 0x8, 32, u""},
    {589, 1, 2344, 0, 0, 0x200, 32, u""},
    {588, 1, 2344, 0, 0, 0x400, 32, u""},
    {548, 1, 2340, 0, 0, 0x10, 32, u""},
    {546, 1, 2340, 0, 0, 0x800, 32, u""},
    {552, 1, 2316, 0, 0, 0x2000, 32, u""},
    {218, 1, 2464, 0, 0, 0, 32, u""},
    {509, 1, 2316, 0, 0, 0x800, 32, u""},
    {563, 1, 2316, 0, 0, 0x80, 32, u""},
    {508, 1, 2340, 0, 0, 0x2, 32, u""},
    {204, 8, 2336, 0, 0, 0, 32, u""},
    {205, 8, 2336, 0, 0, 1, 32, u""},
    {206, 8, 2336, 0, 0, 2, 32, u""},
    {207, 8, 2336, 0, 0, 3, 32, u""},
    {208, 8, 2336, 0, 0, 4, 32, u""},
    {209, 8, 2336, 0, 0, 5, 32, u""},
    {564, 1, 2316, 0, 0, 0x800, 32, u""},
    {260, 1, 2378, 0, 0, 0, 16, u""},
    {912, 1, 2380, 0, 0, 0, 16, u""},
    {839, 1, 2324, 0, 0, 0, 16, u""},
};

constexpr ConvItem kJapaneseSourceRows[] = {
    {832, 1, 288, 0, 0, 0, 16, u""},
};

// Text widths are in bits and several fields touch the next one. Row 697 has 480 bits, so 60 bytes
// from 4528 end at 4588, where row 244 starts; row 622 has 520 bytes from 3120 and ends at 3640,
// where row 827 starts. Widening a text would overwrite its neighbour.
constexpr ConvItem kSourceDetailRows[] = {
    {242, 1, 3118, 0, 0, 0, 16, u""},
    {827, 1, 3640, 0, 0, 0, 16, u""},
    {825, 1, 4524, 0, 0, 0x1, 32, u"2,1"},
    {547, 1, 4524, 0, 0, 0x2, 32, u""},
    {828, 1, 3696, 0, 0, 0x1, 32, u"2,1"},
    {829, 1, 3816, 0, 0, 0x1, 32, u"2,1"},
    {244, 1, 4588, 0, 0, 0, 16, u""},
    {697, 7, 4528, 0, 0, 0, 480, u""},
    {698, 7, 3700, 0, 0, 0, 480, u""},
    {699, 7, 3820, 0, 0, 0, 480, u""},
    {619, 7, 4472, 0, 0, 0, 416, u""},
    {632, 7, 3644, 0, 0, 0, 416, u""},
    {633, 7, 3764, 0, 0, 0, 416, u""},
    {621, 7, 3884, 0, 0, 0, 4032, u""},
    {634, 7, 4388, 0, 0, 0, 672, u""},
    {622, 7, 3120, 0, 0, 0, 4160, u""},
};

// These offsets address the device-property record, not the DEVMODE, and many are odd, so the
// fields cannot be read through aligned WORD or DWORD pointers.
constexpr ConvItem kDeviceProperty[] = {
    {534, 1, 807, 0, 0, 0x1, 16, u""},
    {805, 1, 807, 0, 0, 0x2, 16, u""},
    {596, 1, 807, 0, 0, 0x1000, 16, u""},
    {538, 1, 807, 0, 0, 0x4, 16, u""},
    {541, 1, 807, 0, 0, 0x800, 16, u""},
    {542, 1, 807, 0, 0, 0x40, 16, u""},
    {595, 1, 807, 0, 0, 0x80, 16, u""},
    {539, 1, 807, 0, 0, 0x100, 16, u""},
    {540, 1, 807, 0, 0, 0x400, 16, u""},
    {514, 1, 807, 0, 0, 0x200, 16, u""},
    {517, 1, 889, 0, 0, 0x1, 32, u""},
    {532, 1, 889, 0, 0, 0x2, 32, u""},
    {519, 1, 889, 0, 0, 0x8, 32, u""},
    {515, 1, 889, 0, 0, 0x10, 32, u""},
    {516, 1, 889, 0, 0, 0x20, 32, u""},
    {518, 1, 889, 0, 0, 0x40, 32, u""},
    {533, 1, 889, 0, 0, 0x80, 32, u""},
    {239, 1, 895, 0, 0, 0, 16, u""},
    {238, 1, 897, 0, 0, 0, 16, u""},
    {232, 8, 885, 0, 0, 0, 32, u""},
    {233, 8, 885, 0, 0, 1, 32, u""},
    {234, 8, 885, 0, 0, 2, 32, u""},
    {235, 8, 885, 0, 0, 3, 32, u""},
    {236, 8, 885, 0, 0, 4, 32, u""},
    {237, 8, 885, 0, 0, 5, 32, u""},
    {252, 1, 851, 0, 0, 0, 16, u""},
    {253, 1, 865, 0, 0, 0, 16, u""},
    {254, 1, 867, 0, 0, 0, 16, u""},
    {255, 1, 869, 0, 0, 0, 16, u""},
    {256, 1, 871, 0, 0, 0, 16, u""},
    {257, 1, 849, 0, 0, 0, 16, u""},
    {258, 1, 877, 0, 0, 0, 16, u""},
    {567, 1, 875, 0, 0, 0x20, 16, u""},
    {568, 1, 875, 0, 0, 0x1, 16, u""},
    {569, 1, 875, 0, 0, 0x2, 16, u""},
};

constexpr size_t kDevicePropertyBytes = 953;

// N is deduced from the array, so the count follows when rows are added or removed. The result
// points into the array, which therefore has to outlive it.
template <size_t N>
constexpr ConvTable Table(const ConvItem (&rows)[N], size_t recordSize) {
    return ConvTable{rows, N, recordSize};
}

// Reads one number of a row text; false when it is empty, too long for the
// buffer or has characters its base does not allow.
bool ReadNumber(const char* buffer, size_t length, LONG* out) {
    // Without this test an empty number would pass as 0, since strtol then leaves end at buffer,
    // which equals buffer + 0.
    if (length == 0) return false;
    char* end = nullptr;
    long v = std::strtol(buffer, &end, 0);
    // The whole text must be used up. "08" fails here: the leading 0 selects octal and strtol
    // stops before the 8.
    if (end != buffer + length) return false;
    *out = static_cast<LONG>(v);
    return true;
}

}  // namespace

const ConvTable StandardFieldItems = Table(kStandard, DriverDevmode::kSize);
const ConvTable PrivateFieldItems = Table(kPrivate, DriverDevmode::kSize);
const ConvTable JapaneseSourceItems = Table(kJapaneseSourceRows, DriverDevmode::kSize);
const ConvTable SourceDetailItems = Table(kSourceDetailRows, DriverDevmode::kSize);
const ConvTable DevicePropertyItems = Table(kDeviceProperty, kDevicePropertyBytes);

// Stores pointers into the table's rows, so the rows must outlive the map. Entries already in the
// map stay unless a row has the same id, and of two rows with one id the later wins.
void FillConvItemMap(ConvItemMap* map, const ConvTable& table) {
    if (map == nullptr) return;
    for (size_t i = 0; i < table.count; ++i) (*map)[table.rows[i].functionId] = &table.rows[i];
}

// The key is the address of the ConvTable object, so a copy of a table would get a lookup of its
// own. The lock covers search and building; afterwards callers read the finished map without it,
// which works because a kept map is not changed or replaced.
const ConvItemMap& KeptConvItemMap(const ConvTable& table) {
    static std::mutex lock;
    static std::map<const ConvTable*, std::unique_ptr<const ConvItemMap>> kept;
    std::lock_guard<std::mutex> g(lock);
    std::unique_ptr<const ConvItemMap>& map = kept[&table];
    // The slot is filled only after the map is complete, so an exception while building leaves it
    // null and the next call builds again.
    if (!map) {
        auto made = std::make_unique<ConvItemMap>();
        FillConvItemMap(made.get(), table);
        map = std::move(made);
    }
    return *map;
}

// Walks the text once, collecting digits until a comma or the end hands them to take. "/10,*10"
// with mask 0 gives readOp '/', readFactor 10, writeOp '*' and writeFactor 10. "2,1" with a mask
// gives onValue 2 and offValue 1, and "0x200" of kind 2 gives number 512.
ConvRowText ParseConvRowText(const WCHAR* text, DWORD kind, DWORD mask) {
    ConvRowText r;
    if (text == nullptr || text[0] == 0) return r;
    // The buffer holds a sign, a "0x" prefix and the digits of a 32-bit number.
    constexpr size_t kBuffer = 16;
    char buffer[kBuffer] = {};
    size_t length = 0;
    bool overflow = false;
    // Counts operators, not commas: the first operator met is the read operator wherever it
    // stands.
    int operand = 0;
    auto take = [&](LONG* target) {
        LONG v = 0;
        // A bad number leaves the target at its default and marks the whole text invalid; later
        // good numbers do not clear that.
        if (overflow || !ReadNumber(buffer, length, &v)) {
            r.valid = false;
        } else {
            *target = v;
        }
        length = 0;
        overflow = false;
        buffer[0] = 0;
    };
    for (const WCHAR* p = text; *p != 0; ++p) {
        WCHAR c = *p;
        if (c == u'*' || c == u'/') {
            if (operand == 0) r.readOp = static_cast<char>(c);
            else r.writeOp = static_cast<char>(c);
            ++operand;
        } else if (c == u',') {
            take(mask != 0 ? &r.onValue : &r.readFactor);
        } else if (c == u' ' || c == u'\t') {
            continue;
        } else if (c > 0x7F || length + 1 >= kBuffer) {
            // A number that is too long is flagged rather than cut, because a cut number would
            // parse as a different value.
            overflow = true;
        } else {
            buffer[length++] = static_cast<char>(c);
            buffer[length] = 0;
        }
    }
    // The last number has no comma after it, so it is taken here. A text that ends in a comma is
    // invalid, as the number here is then empty.
    if (kind == kConvKindStandard) take(&r.number);
    else take(mask == 0 ? &r.writeFactor : &r.offValue);
    return r;
}

const char* CheckConvItem(const ConvItem& row, size_t recordSize) {
    DWORD offsets[3] = {row.offset1, row.offset2, row.offset3};
    if (row.offset1 == 0) return "no first offset";
    size_t bytes = 0;
    switch (row.kind) {
    case kConvKindNumber: bytes = row.width == 32 ? 4 : 2; break;
    case kConvKindStandard: bytes = 2; break;
    case kConvKindText: bytes = row.width / 8; break;
    case kConvKindNibble: bytes = 4; break;
    default: return "unknown kind";
    }
    if (row.kind == kConvKindText && (row.width == 0 || row.width % 16 != 0)) return "text width not whole characters";
    if (row.kind == kConvKindNibble && row.maskOrIndex >= 8) return "nibble index beyond the word";
    // A field may end exactly at the record's end: 897 plus 2 bytes is checked against 953. Zero
    // offsets mean no further place and are skipped.
    for (DWORD o : offsets)
        if (o != 0 && static_cast<size_t>(o) + bytes > recordSize) return "field outside the record";
    // For kind 8 maskOrIndex is an index, so it must not be passed on as a flag mask.
    ConvRowText t = ParseConvRowText(row.text, row.kind, row.kind == kConvKindNumber ? row.maskOrIndex : 0);
    if (!t.valid) return "malformed text";
    if (row.kind == kConvKindStandard && (row.text == nullptr || row.text[0] == 0 || t.number == 0))
        return "standard field without its dmFields bit";
    // Flag rows are exempt because 0 is a proper on or off value there, as in "0,-1".
    if (row.kind == kConvKindNumber && row.maskOrIndex == 0 && (t.readFactor == 0 || t.writeFactor == 0))
        return "factor 0";
    return nullptr;
}
