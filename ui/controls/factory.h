// The control factory: the object of the right class for one entry of a
// dialog's control table, bound to its UI-core function.  A code is
// generic kind << 16 | control id.  Kind 0 chooses the class by the id
// (ids it does not know go to the resident-form factory), kinds 1-10 name a
// generic class, higher kinds make nothing.
//
// The id table holds every id with the name of its class and the values it
// is constructed with; a class that is not linked in yet has no creator, and
// its ids make no control (the dialog then shows the window alone).
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "ui/framework/comctrl.h"

namespace UIProc {

class CPsDlgObj;
class CComCtrl;

// The factory itself (the dialog object reaches it through its seam, see
// InstallControlFactory).
IComCtrl* CreateSettingsControl(DWORD code, CPsDlgObj* owner);
// The resident-form factory: null for a generic kind, a zero id, an unknown
// id, or when memory runs out.
IComCtrl* CreateEmbedFormControl(DWORD code, CPsDlgObj* owner);

// One row of the id table.
struct ControlClassEntry {
    WORD id;
    const char* className;
    const char* values;  // construction values after the owner
};
const std::vector<ControlClassEntry>& ControlClassTable();
// Whether the factory can make the class of an id now.
bool HasControlCreator(WORD id);
// The generic class name of a kind 1-10 (empty otherwise) and whether it is
// linked in.
std::string GenericClassName(WORD kind);
bool HasGenericCreator(WORD kind);

// The ids of the resident-form factory (the form dialogs' controls and the
// form buttons of the overlay page), ascending.
const std::vector<WORD>& EmbedFormControlIds();
// A resident-form class, registered by the library that holds it (the form
// dialogs sit above the controls); an empty creator removes it.
using EmbedFormCreator = CComCtrl* (*)(CPsDlgObj* owner, WORD id);
void RegisterEmbedFormCreator(WORD id, EmbedFormCreator creator);
bool HasEmbedFormCreator(WORD id);

// Puts CreateSettingsControl into the dialog object's factory seam.
void InstallControlFactory();

}  // namespace UIProc
