// The variants of the UI core and its model information that write a CFGX
// file back: a configuration tool loads a model file into a CCfgxUICore,
// changes defaults and states in it and saves it as a file of the same form.
// The model is read by the UI core's plain reader, so that a model file's
// functions and items come from the process's shared image of its bytes as
// for every other core (a reader of its own, adding nothing, read the
// document anew for every core); the core is written once and then dropped.
//
//   CCfgxModelInfo  the model information; its Save puts the root
//                   information and the functions back into the document
//   CCfgxUICore     the UI core; CopyValue makes an item's value a function's
//                   default, Save writes the whole core into a file
#pragma once

#include "ui/core/modelinfo.h"
#include "ui/core/uicore.h"

namespace UIProc {

class CCfgxModelInfo : public UICore::CModelInfo {
public:
    CCfgxModelInfo() = default;
    ~CCfgxModelInfo() override;

    // Replaces the model document's root information ("i") and functions
    // ("g") by the given elements, keeps its priority list ("j") and
    // prohibitions ("k") after them, and saves the document to the path
    // (Windows form).  1, or 0 when the document is not loaded or the save
    // fails.
    virtual int Save(const WCHAR* path, const UICore::CCoreBaseInfo* root, const UICore::CCoreBaseInfo* functions);
};

class CCfgxUICore : public UICore::CUICore {
public:
    CCfgxUICore() = default;
    ~CCfgxUICore() override;

    UICore::CModelInfo* CreateModelInfo() override;
    // The base load, then the model's root element is kept.
    int Load(::IFile* userSource, ::IFile* replacementSource, const std::vector<DWORD>* filter) override;

    // Makes the value of the source item (its id for a choice, its "x" for a
    // number, its "y" for a text) the model default of the function, without
    // running a rule.  1, or 0 for a missing function or item, or another kind.
    virtual int CopyValue(DWORD functionId, const UICore::CCoreBaseInfo* source);
    // Writes the core (root information and every function with its items)
    // into a model file at the path.  1, or 0 on failure.  A save whose model
    // document (the bytes it was parsed from), root information, functions
    // and items are those of an earlier save of the process writes the
    // bytes that save wrote.
    virtual int Save(const WCHAR* path);

    UICore::CCoreBaseInfo* RootElement() const { return root_; }

private:
    // The save itself: the elements put into the document, the document written.
    int SaveElements(const WCHAR* path);

    UICore::CCoreBaseInfo* root_ = nullptr;
    bool written_ = false;  // a save changed the model document
};

}  // namespace UIProc
