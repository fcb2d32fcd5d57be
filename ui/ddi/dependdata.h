// CUIDependData: which controls of a dialog follow which others, read from
// the dependency XML the driver INI names (UIDepend).  A change of a leader
// refreshes its followers; a follower leaves its showing and enabling to its
// leaders.
//
// The document: root "Z"; one "f" per dialog ("a" the dialog id, written in
// decimal: the second query compares it as text, so a dialog written 0x10
// gets its followers listed but no leaders); under it one "F" per follower
// control ("a" control id, "n" dependency kind) and under each "F" one "E"
// per leader ("a", "n").
//
// The maps, read directly by the control classes: followersOf (a leader's
// followers), leadersOf (a follower's leaders in document order),
// followersByDialog (a dialog's followers) and kinds (the kind of the first
// element with an id).  They do not change after Load.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/base/types.h"
#include "ui/core/errortrap.h"
#include "ui/core/ifilepath.h"
#include "ui/ddi/xmltostl.h"

// The file kind of the dependency XML.
inline constexpr int kFileKindUIDepend = 6;

class CUIDependData : public CErrorTrap {
public:
    using IdLists = CXmlToSTL::IdLists;

    CUIDependData() = default;
    ~CUIDependData() override;
    CUIDependData(const CUIDependData&) = delete;
    CUIDependData& operator=(const CUIDependData&) = delete;

    // Reads the file of kind UIDepend; 0 when it cannot be loaded (malformed
    // or missing parts give empty lists).
    int Load(UICore::IFilePath* paths);
    int LoadFile(const WCHAR* path);

    IdLists followersOf;
    IdLists leadersOf;
    IdLists followersByDialog;
    std::map<DWORD, DWORD> kinds;

private:
    std::unique_ptr<CXmlToSTL> reader_;
};
