// The stamp objects a data manager makes for the stamp dialogs: a stamp
// manager for the stamps (mode 0) and one for the tint blocks (mode 1), and
// the stamp page, the UI core's side of the stamp lists, which the core tells
// of every selection (CUICore::SetStampPage).
//
// The stamp engine is not built yet.  The data manager reaches these objects
// through a factory that the engine registers (SetStampFactory); until then
// the least objects serve: managers that make no image (CreateImage answers
// 0 and a null image) and a page that keeps what it was initialised with and
// ignores the selections it is told of.
#pragma once

#include <memory>

#include "platform/base/types.h"
#include "ui/core/inireader.h"
#include "ui/core/iuicore.h"
#include "ui/core/uicore.h"
#include "ui/ddi/uipageresource.h"

namespace UIProc {

inline constexpr int kStampManagerStamps = 0;
inline constexpr int kStampManagerTints = 1;

class IStampManager {
public:
    virtual ~IStampManager() = default;
    // The stamp image of the manager's current stamp record: nonzero with the
    // image (kept by the manager), 0 and a null image when none can be made.
    virtual int CreateImage(void** image) = 0;
};

class IStampPage : public UICore::IFunctionChangeSink {
public:
    // Binds the page to the UI core, the UI resources and the two managers;
    // nonzero on success.
    virtual int Initialize(UICore::IUICore* core, CUIPageResource* resources, IStampManager* stamps,
                           IStampManager* tints) = 0;
};

class IStampFactory {
public:
    virtual ~IStampFactory() = default;
    virtual std::unique_ptr<IStampManager> CreateManager(CFilePagePath* paths, HANDLE printer,
                                                         CUIPageResource* resources, int mode) = 0;
    virtual std::unique_ptr<IStampPage> CreatePage() = 0;
};

// The registered factory, else the least objects' factory.
IStampFactory& StampFactory();
// Registers the stamp engine's factory (null restores the least objects).
// The factory must outlive every data manager made after the call.
void SetStampFactory(IStampFactory* factory);

}  // namespace UIProc
