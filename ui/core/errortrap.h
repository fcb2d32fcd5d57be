// CErrorTrap: the common base class of the UI library's objects.  It carries
// no data; its only operation is the virtual (deleting) destructor, so that an
// object can be destroyed through its base.
#pragma once

class CErrorTrap {
public:
    CErrorTrap() = default;
    CErrorTrap(const CErrorTrap&) = default;
    CErrorTrap& operator=(const CErrorTrap&) = default;
    virtual ~CErrorTrap() = default;
};
