// IUIResource: what the dialogs, controls and entry points hold of the UI
// resources: string ids, strings, the model's built-in stamps and bitmaps.
// ControlTableEntry: one entry of a dialog's control table (the control ids
// with the values from which the control factory makes one control object per
// dialog control); a zero control id ends a table.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/gdi/gdi.h"

struct ControlTableEntry {
    DWORD controlId;
    DWORD companionId;
    DWORD helpId;     // while the model language is usable
    DWORD helpIdAlt;  // otherwise
    DWORD tooltipId;
    DWORD create;     // 1: a control object is made for the control
    DWORD kind;       // generic kind for the control factory
};
static_assert(sizeof(ControlTableEntry) == 28, "seven 32-bit fields");

class IUIResource {
public:
    virtual ~IUIResource() = default;                                          // 0
    // The id under which the module's string table holds string id.
    virtual DWORD MapStringId(DWORD id) = 0;                                   // 1
    // The UI string with that id, whole; 1 when found (out untouched else).
    virtual int GetString(DWORD id, std::u16string* out) = 0;                  // 2
    // Fills a 904-byte stamp record with the model's built-in stamp (kind 0:
    // the stamps, else the tint blocks) at position index, or with id index
    // when byId is nonzero.  1, or 0.
    virtual int GetBuiltinStamp(BYTE* record, DWORD index, int kind, int byId) = 0;  // 3
    // out[0]: the number of built-in stamps of the kind less one; out[1]: the
    // string id of the stamp with id 0.  1, or 0.
    virtual int GetBuiltinStampInfo(DWORD* out, int kind) = 0;                 // 4
    // A bitmap of the module (the caller deletes it), or null.
    virtual HBITMAP LoadBitmap(DWORD id) = 0;                                  // 5
};
