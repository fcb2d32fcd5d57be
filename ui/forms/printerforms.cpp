/*
 * Reads the forms a printer holds and keeps those that pass a colour and a resolution filter.
 * GetPrinterFormInfo looks one name up in the list of GetFilteredPrinterForms, which takes its
 * filters from FormFilters and its entries from GetPrinterFormList. That binds the library,
 * classifies the port and reads either the SNMP table or the local inquiry. ReadSnmpFormList joins
 * separate walks: names and image addresses pair by position, records by the name inside them, so
 * the filter may run only after the walks.
 */
#include "ui/forms/printerforms.h"

#include <cstring>

#include "ui/core/corequestions.h"
#include "ui/forms/formfolder.h"
#include "ui/forms/portclass.h"
#include "ui/forms/portnames.h"
#include "ui/printer/snmpclient.h"

namespace Forms {

namespace {

constexpr size_t kNameWords = 64;
constexpr size_t kNameBytes = 24;
// One byte short of the field, so that a value of full length is still followed by a zero byte of
// the cleared field.
constexpr size_t kImageBytes = sizeof(FormListEntry::imageAddress) - 1;

using Rows = std::vector<Printer::SnmpClient::Row>;

// Each walk uses a new client and looks up the community again from the driver's name. The
// client's 0 for success becomes 1 here. WalkFormInfo and WalkFormImageUrls copy whole values into
// their fields and count on the column capacity passed in to bound them.
int Walk(const char* printer, Printer::QkapiBinding& binding, const zv::snmp::Oid& column, size_t capacity,
         Rows& rows) {
    Printer::SnmpClient client;
    client.community = Printer::ReadCommunityFor(GetPrinterDriverName(printer));
    return client.Walk(printer, binding, column, capacity, kNameWords, rows) == 0;
}

// Names into the entries (at most capacity), N the rows.
bool WalkFormNames(const char* printer, Printer::QkapiBinding& binding, FormListEntry* entries, int capacity,
                   int* rowsOut) {
    Rows rows;
    if (!Walk(printer, binding, kFormNameColumn, kNameBytes, rows)) return false;
    for (size_t i = 0; entries && i < rows.size() && i < size_t(capacity); ++i) {
        const std::string& v = rows[i].value;
        std::memset(entries[i].name, 0, sizeof entries[i].name);
        std::memcpy(entries[i].name, v.data(), v.size() < kNameBytes ? v.size() : kNameBytes);
    }
    *rowsOut = int(rows.size());
    return true;
}

// Each record into the first entry of the name it carries; others dropped.
bool WalkFormInfo(const char* printer, Printer::QkapiBinding& binding, FormListEntry* entries, int count) {
    Rows rows;
    if (!Walk(printer, binding, kFormInfoColumn, kFormInfoMax, rows)) return false;
    // An entry that no record names keeps its old record and length, so the entries must come in
    // zeroed.
    for (const auto& row : rows) {
        const std::string& v = row.value;
        char name[kNameBytes + 1] = {};
        if (v.size() > kFormInfoNameOffset) {
            const size_t n = v.size() - kFormInfoNameOffset;
            std::memcpy(name, v.data() + kFormInfoNameOffset, n < kNameBytes ? n : kNameBytes);
        }
        for (int i = 0; i < count; ++i) {
            if (std::strncmp(entries[i].name, name, sizeof entries[i].name) != 0) continue;
            std::memset(entries[i].record, 0, sizeof entries[i].record);
            std::memcpy(entries[i].record, v.data(), v.size());
            entries[i].length = DWORD(v.size());
            break;
        }
    }
    return true;
}

// The i-th address into the i-th entry.
bool WalkFormImageUrls(const char* printer, Printer::QkapiBinding& binding, FormListEntry* entries, int count) {
    Rows rows;
    if (!Walk(printer, binding, kFormImageColumn, kImageBytes, rows)) return false;
    for (size_t i = 0; i < rows.size() && i < size_t(count); ++i) {
        std::memset(entries[i].imageAddress, 0, sizeof entries[i].imageAddress);
        std::memcpy(entries[i].imageAddress, rows[i].value.data(), rows[i].value.size());
    }
    return true;
}

}  // namespace

const zv::snmp::Oid kFormNameColumn = {1, 3, 6, 1, 4, 1, 32473, 1, 2, 2, 41, 1, 1, 3};
const zv::snmp::Oid kFormInfoColumn = {1, 3, 6, 1, 4, 1, 32473, 1, 2, 2, 41, 1, 1, 13, 1};
const zv::snmp::Oid kFormImageColumn = {1, 3, 6, 1, 4, 1, 32473, 1, 2, 2, 41, 1, 1, 18, 1};

int ReadSnmpFormList(const char* printer, Printer::QkapiBinding& binding, FormListEntry* entries, int capacity,
                     int* count, int* unfiltered, int colour, int resolutionLimit) {
    if (count) *count = 0;
    if (unfiltered) *unfiltered = 0;
    if (!count) return 0;
    int n = 0;
    if (!entries) {
        if (!WalkFormNames(printer, binding, nullptr, 0, &n)) return 0;
        std::vector<FormListEntry> temp(static_cast<size_t>(n));
        int rows = 0;
        if (!WalkFormNames(printer, binding, temp.data(), n, &rows)) return 0;
        // The table can change between the two walks of the names: 5 rows and then 7 leave 5 held,
        // 5 and then 3 leave 3.
        const int held = rows < n ? rows : n;
        if (!WalkFormInfo(printer, binding, temp.data(), held)) return 0;
        int m = held;
        FilterFormList(temp.data(), &m, colour, resolutionLimit);
        *count = m;
        if (unfiltered) *unfiltered = n;
        return 1;
    }
    if (!WalkFormNames(printer, binding, entries, capacity, &n)) return 0;
    const int held = n < capacity ? n : capacity;
    if (!WalkFormInfo(printer, binding, entries, held) || !WalkFormImageUrls(printer, binding, entries, held)) return 0;
    int m = held;
    FilterFormList(entries, &m, colour, resolutionLimit);
    *count = m;
    if (unfiltered) *unfiltered = n;
    return 1;
}

int GetPrinterFormList(const char* printer, const char16_t* libraryPath, std::vector<FormListEntry>& entries,
                       int colour, int resolutionLimit) {
    entries.clear();
    if (!printer || !libraryPath || !libraryPath[0]) return 0;
    Printer::QkapiBinding binding;
    if (!Printer::LoadQkapi(binding, libraryPath) || Printer::BindQkapi(binding) != 1) return 0;
    // No address buffer is passed, so a network printer counts as one even when its address cannot
    // be read.
    const int kind = ClassifyPrinterPort(printer, libraryPath, nullptr, 0, GetPlatformKind());
    int result = 0;
    if (kind == kPortNetwork) {
        int m = 0, n = 0;
        if (ReadSnmpFormList(printer, binding, nullptr, 0, &m, &n, colour, resolutionLimit)) {
            result = 1;
            if (m > 0) {
                // Room for all N rows, not just the M that pass, because the second call filters
                // only after its walks. With N 10 and M 3, three entries would hold just the first
                // three rows, whether or not they pass.
                entries.assign(size_t(n), FormListEntry{});
                int kept = 0;
                if (ReadSnmpFormList(printer, binding, entries.data(), n, &kept, nullptr, colour, resolutionLimit))
                    entries.resize(size_t(kept));
                else {
                    // Entries from a reading that failed part way are dropped, so a result of 0
                    // comes with an empty list.
                    entries.clear();
                    result = 0;
                }
            }
        }
    } else if (kind == kPortLocal) {
        // The job-language inquiry, filtered as the network list is.
        if (ReadLocalFormList(printer, binding, entries)) {
            int m = int(entries.size());
            FilterFormList(entries.data(), &m, colour, resolutionLimit);
            entries.resize(size_t(m));
            result = 1;
        }
    }
    Printer::UnbindQkapi(binding);
    return result;
}

void FormFilters(UICore::IUICore* core, BYTE modelFlags, bool ignoreColour, int* colour, int* resolutionLimit) {
    WORD h = 0, v = 0;
    // Set before the test of colour, so a caller may ask for the limit alone. Without a core, or
    // when no extent is found, the limit is 0.
    if (resolutionLimit) *resolutionLimit = core && GetLargestItemExtent(core, &h, &v) ? h : 0;
    if (!colour) return;
    if (!(modelFlags & kModelColourFlag)) {
        *colour = 2;
    } else if (ignoreColour || !core) {
        *colour = 0;
    } else {
        DWORD mode = 0;
        if (!core->GetCurrentItemId(kColourModeFunction, &mode)) mode = 0;
        *colour = mode == 1 ? 2 : mode == 2 ? 1 : 0;
    }
}

// A null core is accepted: the limit is then 0, and the colour filter is 2 or 0 by the model flag
// alone.
int GetFilteredPrinterForms(const char* printer, const char16_t* libraryPath, std::vector<FormListEntry>& entries,
                            UICore::IUICore* core, BYTE modelFlags, bool ignoreColour) {
    int colour = 0, limit = 0;
    FormFilters(core, modelFlags, ignoreColour, &colour, &limit);
    return GetPrinterFormList(printer, libraryPath, entries, colour, limit);
}

int GetPrinterFormInfo(const char* printer, const char16_t* libraryPath, const char* name, BYTE* record,
                       DWORD* length, char* imageAddress, UICore::IUICore* core, BYTE modelFlags, bool ignoreColour) {
    // Cleared before any work, so a failed look-up does not leave an earlier form's data looking
    // valid.
    if (record) record[0] = 0;
    if (length) *length = 0;
    if (imageAddress) imageAddress[0] = 0;
    if (!name) return 0;
    std::vector<FormListEntry> entries;
    if (!GetFilteredPrinterForms(printer, libraryPath, entries, core, modelFlags, ignoreColour)) return 0;
    for (const auto& e : entries) {
        // A name must leave room for its terminator in the field; otherwise a longer name could
        // match an entry on its first sizeof e.name bytes alone.
        if (std::strlen(name) >= sizeof e.name || std::strncmp(e.name, name, sizeof e.name) != 0) continue;
        // Only the record's own length is written, so the rest of the caller's buffer keeps its
        // old contents.
        if (record) std::memcpy(record, e.record, e.length);
        if (length) *length = e.length;
        if (imageAddress) std::memcpy(imageAddress, e.imageAddress, sizeof e.imageAddress);
        return 1;
    }
    return 0;
}

}  // namespace Forms
