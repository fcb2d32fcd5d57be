// The printer's list of stored forms: the form-information records it
// reports, the entries of the list, their filters and look-ups, and the
// reply of the job-language form-list inquiry of a local printer.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vector>

#include "platform/base/types.h"
#include "ui/printer/formchannel.h"

namespace Forms {

constexpr size_t kFormInfoMax = 256;
constexpr size_t kFormInfoAttrOffset = 35;
constexpr size_t kFormInfoNameOffset = 10;
// A local reply above this is not read.
constexpr DWORD kMaxLocalReply = 64 * 1024;

#pragma pack(push, 1)
struct FormListEntry {
    char name[25];
    BYTE record[kFormInfoMax];
    DWORD length;
    char imageAddress[260];
};
#pragma pack(pop)
static_assert(sizeof(FormListEntry) == 545);

// 7 to 256 bytes beginning with "FMI001".
bool IsFormInfo(const BYTE* record, size_t length);
// The record's attribute block (its bytes 35 to 68) into block34 when the
// record is valid; otherwise the block stays as it is.
void CopyFormAttributes(BYTE* block34, const BYTE* record, size_t length);
// Removes, keeping the order, the entries whose record is invalid, whose
// colour byte differs from a colour filter, or whose resolution (signed)
// exceeds a resolution limit.
void FilterFormList(FormListEntry* entries, int* count, int colour, int resolutionLimit);
// The 256 record bytes and the length of the first entry of that name.
int FindFormInfoByName(const char* name, BYTE* record, DWORD* length, const FormListEntry* entries, int count);

// The head of a form-list reply: true with the offset of the records and
// their announced size when the reply is well formed (its length the records'
// offset plus their size, the first record byte not zero).
bool ParseFormListReply(const BYTE* reply, size_t size, size_t* recordsOffset, size_t* recordsSize);
// The records of a reply: one byte, the name length N, N name bytes (24
// kept), the record length M, M record bytes.  Fills at most capacity
// entries when entries are given; the number of records found.
int ParseFormListRecords(const BYTE* records, size_t size, FormListEntry* entries, int capacity);

// The list of a printer reached over the job-language channel: the
// form-list inquiry and its records, without filters.  1 with the entries
// (none for an empty or malformed reply), 0 when the inquiry fails or
// announces a reply above kMaxLocalReply.
int ReadLocalFormList(const char* printer, Printer::QkapiBinding& binding, std::vector<FormListEntry>& entries);

}  // namespace Forms
