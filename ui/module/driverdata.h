// DDI::CDriverDataImp: the driver data interface of zvui.  Another program
// hands over a DriverDataBlock (a printer name and a DEVMODE whose standard
// and private parts may lie apart) and an item id; each call opens the
// printer, loads the block's DEVMODE into the model's UI core, runs the item
// operation and, after a successful change, writes the DEVMODE back.
//
// Bytes of the block read: 130-131, 136 up to 431 (identification text),
// 432-433, 646 up to a terminator within 260 bytes, and the two DEVMODE
// parts at [std, std + 220) and [priv, priv + 6,780).  A caller sizes the
// block to hold them.  Offsets are signed 16-bit numbers; a negative offset
// or a printer name without a terminator is refused with -2.  Only a
// successful set writes to the block (the two DEVMODE parts).
//
// Items answering a list (ZvddList) write as many entries as the model
// offers: ask first with a null array pointer for the count, then again with
// an array of that many entries.
#pragma once

#include "platform/base/types.h"

namespace DDI {

class CDriverDataImp {
public:
    static int GetCmdLevel(DWORD id);
    static int GetDrivInfo(const BYTE* block, BYTE* answer);
    int GetRange(BYTE* block, DWORD id, INT_PTR value);
    int GetData(BYTE* block, DWORD id, INT_PTR value);
    int SetData(BYTE* block, DWORD id, INT_PTR value);
};

}  // namespace DDI
