// Field keywords of text stamps: the user name, the computer name, the IPv4
// address, the date, the time, the document name and the copy number, each
// written in a stamp's text as a keyword between single quotes ("'user'")
// and replaced by its value when the stamp is laid out or drawn.
//
// CStampFields holds the custom keywords and the field values that a caller
// sets; a field without a value comes from the system (GetFieldValue).
// Keywords match case-sensitively; replaced values are not searched again.
// A single stamp shows only its first line: a carriage return or a line feed
// ends its text.
#pragma once

#include <map>
#include <string>

#include "platform/base/files.h"
#include "platform/base/types.h"
#include "ui/stamp/stampdata.h"

namespace Stamp {

enum FieldId {
    kFieldUser = 0,
    kFieldComputer = 1,
    kFieldAddress = 2,
    kFieldDate = 3,
    kFieldTime = 4,
    kFieldDocument = 5,
    kFieldCopy = 6,
    // Stop marks of a single stamp.
    kFieldReturn = 9,
    kFieldLineFeed = 10,
};

using FieldMap = std::map<int, std::u16string>;

// "'user'", "'pc'", "'ip'", "'date'", "'time'", "'doc'", "'col'" for fields
// 0-6.
const FieldMap& DefaultKeywords();

// The keywords of one expansion of the stamp's text: the custom ones, the
// default for every field without one, the line breaks for a single stamp,
// and no document name or copy number for a security text.
FieldMap ExpansionKeywords(const FieldMap& custom, IStampData& stamp);


class CStampFields {
public:
    virtual ~CStampFields() = default;

    // Replaces the custom keywords and the field values by copies.
    void SetFields(const FieldMap& keywords, const FieldMap& values);
    const FieldMap& CustomKeywords() const { return keywords_; }
    const FieldMap& FieldValues() const { return values_; }

    // The stamp's text (attribute 5) with its keywords replaced; 0 when a
    // field's value cannot be had.
    int Expand(IStampData& stamp, std::u16string* out);

    // The value of one field from the system: the user and computer names,
    // this computer's address, the date and the time of the time stamp (the
    // current local time when null) in the user's default short formats,
    // "Document Name" and "1".  0 (and empty text) for another id or a
    // failing system call.
    virtual int GetFieldValue(std::u16string* out, int id, const SYSTEMTIME* time);

private:
    FieldMap keywords_;
    FieldMap values_;
};

// The address the address field shows: the first non-zero entry's, else the
// first entry's (network byte order); false when there are no entries.
bool ChooseAddress(const DWORD* addresses, size_t count, DWORD* chosen);

}  // namespace Stamp
