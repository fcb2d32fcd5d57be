// UIProc::CResourceDll: the driver's resource module (INI key
// ResourceModule) loaded as a data file, with the model's language, for the
// font-metrics resources (type 517) of the printer's resident fonts.
#pragma once

#include <vector>

#include "platform/base/types.h"
#include "ui/ddi/dllmodule.h"

namespace UIProc {

inline constexpr WORD kFontMetricsResourceType = 517;

class CResourceDll : public CDllModule {
public:
    explicit CResourceDll(DWORD language) : language_(language) {}
    ~CResourceDll() override = default;

    DWORD Language() const { return language_; }

    // A copy of the type-517 resource of the id, owned by the caller; empty
    // when the module is not loaded or the resource is missing or empty.
    std::vector<BYTE> LoadResourceCopy(WORD id) const;

private:
    DWORD language_ = 0;
};

}  // namespace UIProc
