/*
 * Holds the process's one control factory, which installing replaces and control creation calls.
 */
#include "ui/framework/comctrl.h"

#include <utility>

namespace UIProc {

namespace {
ControlFactory& Factory() {
    // Constructed on first use, so even another file's static initialiser can install a factory.
    static ControlFactory factory;
    return factory;
}
}  // namespace

void SetControlFactory(ControlFactory factory) { Factory() = std::move(factory); }

bool HasControlFactory() { return static_cast<bool>(Factory()); }

IComCtrl* CreateControl(DWORD code, CPsDlgObj* owner) {
    ControlFactory& factory = Factory();
    // Calling an empty std::function would throw std::bad_function_call.
    return factory ? factory(code, owner) : nullptr;
}

}  // namespace UIProc
