// CConvData: the common base of the converters that move print settings
// between a settings record and a UI core.  It binds one UI core (not owned),
// keeps the ids of the functions that core really has, and offers the
// operations that move one value between a record field and one UI function.
//
// Directions: 1 reads the record into the UI core, 0 writes the UI core into
// the record; any other direction does nothing and succeeds.  Modes: 0 reads
// a function's current item, 1 the model's default (selected) item.
// Results are 1 for success and 0 for failure unless stated.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "ui/core/corequestions.h"
#include "ui/core/errortrap.h"
#include "ui/core/iuicore.h"
#include "ui/settings/convitem.h"

class CConvData : public CErrorTrap {
public:
    CConvData() = default;
    ~CConvData() override;
    CConvData(const CConvData&) = delete;
    CConvData& operator=(const CConvData&) = delete;

    virtual int SetText(DWORD fid, std::u16string text);                                              // 1
    virtual int SetValueIfBits16(DWORD fid, WORD word, WORD mask, LONG value);                        // 2
    virtual int SetValueIfBits32(DWORD fid, DWORD word, DWORD mask, LONG value);                      // 3
    virtual int SelectAndReapply(DWORD fid, DWORD iid);                                               // 4
    // attribute2 null: only the first attribute is compared.
    virtual int SelectItemByAttributes(DWORD fid, const WCHAR* attribute1, LONG value1, const WCHAR* attribute2,
                                       LONG value2);                                                  // 5
    virtual int SetNibbleItem(DWORD fid, DWORD word, int index);                                      // 6
    virtual int SetValue(DWORD fid, LONG value);                                                      // 7
    virtual int GetText(DWORD fid, std::u16string* text, int mode);                                   // 8
    virtual int GetBitsIfValue16(DWORD fid, WORD* word, WORD bits, LONG value, int mode);             // 9
    virtual int GetBitsIfValue32(DWORD fid, DWORD* word, DWORD bits, LONG value, int mode);           // 10
    virtual int GetItemAndAttributes(DWORD fid, DWORD* iid, const WCHAR* attribute1, LONG* number1,
                                     const WCHAR* attribute2, LONG* number2, int mode);               // 11
    virtual int GetAttributes(DWORD fid, const WCHAR* attribute1, LONG* number1, const WCHAR* attribute2,
                              LONG* number2, int mode);                                               // 12
    virtual int GetNibbleItem(DWORD fid, DWORD* word, int index, int mode);                           // 13
    virtual int GetValue(DWORD fid, LONG* out, int mode);                                             // 14
    virtual int SetCheckedItems(DWORD fid, WORD count, const WORD* ids, int capacity);                // 15
    virtual int GetCheckedItems(DWORD fid, WORD* count, WORD* ids, int capacity, int raw);            // 16
    virtual int SetVisibleValue(DWORD fid, LONG value);                                               // 17
    virtual int ConvertByTable(DWORD fid, BYTE* record, int direction, int mode, const ConvItemMap& lookup);  // 18
    // A kind-2 row: a standard DEVMODE field guarded by the dmFields bit
    // `number`; offsets holds `count` positive offsets.
    virtual int ConvertStandardField(DWORD fid, BYTE* record, int direction, LONG number, const DWORD* offsets,
                                     int count, int mode) = 0;                                        // 19
    // A kind-8 row: the four-bit field `index` of the 32-bit word at offset.
    virtual int ConvertNibbleField(DWORD fid, BYTE* record, int direction, DWORD index, DWORD offset,
                                   int mode) = 0;                                                     // 20

    // Binds the UI core; the existing-function list is made at the first
    // binding and kept when the core is replaced.
    void SetUICore(UICore::IUICore* core);
    UICore::IUICore* Core() const { return core_; }
    // 1 when the bound core has the function.
    int IsListed(DWORD fid) const;
    // Carries out one row on a record of recordSize bytes (a field that would
    // reach beyond it converts nothing).
    int ConvertTableRow(DWORD fid, BYTE* record, int direction, int mode, const ConvItem* row);
    // The item of fid whose "H" equals value; otherwise, by default the
    // model's default item, with useCurrent the current item; 0 when that
    // cannot be read.
    DWORD FindItemByDevmodeValue(DWORD fid, LONG value, bool useCurrent = false);
    // Selects item iid of fid with its relations (the item's own answer).
    int SelectItem(DWORD fid, DWORD iid);

    // The size of the records this converter works on (the bound on every
    // field access of the table rows).
    virtual size_t RecordSize() const = 0;

protected:
    UICore::IUICore* core_ = nullptr;
    // The ids of the functions of the first bound core, sorted (a binary
    // search per question where the core's list was searched from its
    // start); listed_ is false when no list was made.
    std::vector<DWORD> functions_;
    bool listed_ = false;
};

// ANSI text (CP_ACP) into a 127-character wide buffer (128 with the zero); a
// longer text or a failed conversion gives an empty string.  Always 1.
int ToWide(const char* ansi, WCHAR* wide);
// Wide text (up to its zero or wideCapacity characters) into an ANSI buffer of
// size bytes (CP_THREAD_ACP).  When the converted text with its zero does not
// fit, or the conversion fails, the buffer becomes empty and the result is 0.
int ToNarrow(char* buffer, int size, const WCHAR* wide, int wideCapacity);
