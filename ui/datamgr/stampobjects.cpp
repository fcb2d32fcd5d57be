// The least stamp objects and the factory registration (see stampobjects.h).
#include "ui/datamgr/stampobjects.h"

namespace UIProc {

namespace {

// Supplies fallback stamp objects and the switch that replaces them. The lookup answers the
// registered factory or, without one, a built-in factory whose manager makes no image and whose
// page merely checks that it was given a core and resources.
class CLeastStampManager : public IStampManager {
public:
    int CreateImage(void** image) override {
        // Cleared despite the failure result, so the caller holds no stale pointer.
        if (image != nullptr) *image = nullptr;
        return 0;
    }
};

class CLeastStampPage : public IStampPage {
public:
    int Initialize(UICore::IUICore* core, CUIPageResource* resources, IStampManager*, IStampManager*) override {
        return core != nullptr && resources != nullptr ? 1 : 0;
    }
    int OnFunctionChanged(DWORD, UICore::CCoreBaseInfo*) override { return 1; }
};

class CLeastStampFactory : public IStampFactory {
public:
    std::unique_ptr<IStampManager> CreateManager(CFilePagePath*, HANDLE, CUIPageResource*, int) override {
        return std::make_unique<CLeastStampManager>();
    }
    std::unique_ptr<IStampPage> CreatePage() override { return std::make_unique<CLeastStampPage>(); }
};

IStampFactory* registered = nullptr;

}  // namespace

IStampFactory& StampFactory() {
    static CLeastStampFactory least;
    return registered != nullptr ? *registered : least;
}

// The pointer is borrowed and must outlive its registration; null restores the built-in factory.
void SetStampFactory(IStampFactory* factory) { registered = factory; }

}  // namespace UIProc
