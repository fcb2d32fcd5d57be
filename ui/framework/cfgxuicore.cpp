// The UI core, model information and reader that write a CFGX file back.
#include "ui/framework/cfgxuicore.h"

#include <memory>
#include <new>
#include <string>

namespace UIProc {

using UICore::CCoreBaseInfo;
using UICore::CCoreFunction;
using UICore::CCoreItemInfo;
namespace xml = zv::xml;

CCfgxMIHandler::~CCfgxMIHandler() = default;

CCfgxModelInfo::~CCfgxModelInfo() = default;

UICore::CModelInfoHandler* CCfgxModelInfo::CreateHandler() { return new (std::nothrow) CCfgxMIHandler(); }

int CCfgxModelInfo::Save(const WCHAR* path, const CCoreBaseInfo* root, const CCoreBaseInfo* functions) {
    UICore::CModelInfoHandler* handler = BaseHandler();
    if (path == nullptr || handler == nullptr || !handler->HasDocument()) return 0;
    xml::Element top;
    if (handler->DomDocument().get_documentElement(&top) != S_OK || !top) return 0;
    // The first top-level node of each tag goes; the priority list and the
    // prohibitions come back after the new root information and functions.
    xml::Node kept[2];
    const WCHAR* tags[] = {u"i", u"g", u"k", u"j"};
    for (int t = 0; t < 4; ++t) {
        xml::Node child;
        HRESULT hr = top.get_firstChild(&child);
        while (hr == S_OK && child) {
            std::u16string base;
            if (child.nodeType() == xml::NODE_ELEMENT && child.get_baseName(&base) == S_OK && base == tags[t]) break;
            xml::Node next;
            hr = child.get_nextSibling(&next);
            child = next;
        }
        if (!child) continue;
        if (FAILED(top.removeChild(child))) return 0;
        if (t >= 2) kept[t - 2] = child;
    }
    if (root != nullptr && !root->Children().empty() && FAILED(handler->AppendCoreElement(top, root))) return 0;
    if (functions != nullptr && !functions->Children().empty() && FAILED(handler->AppendCoreElement(top, functions)))
        return 0;
    for (xml::Node& node : kept)
        if (node && FAILED(top.appendChild(node))) return 0;
    return handler->Save(path);
}

CCfgxUICore::~CCfgxUICore() = default;

UICore::CModelInfo* CCfgxUICore::CreateModelInfo() { return new (std::nothrow) CCfgxModelInfo(); }

namespace {
// Takes the root information element that the core hands out.
class CRootHolder : public UICore::IGetModelInfo {
public:
    int FromRecord(const UICore::ModelInfoRecord*) override { return 0; }
    int FromElement(CCoreBaseInfo* rootInfo) override {
        root = rootInfo;
        return 1;
    }
    CCoreBaseInfo* root = nullptr;
};
}  // namespace

int CCfgxUICore::Load(::IFile* userSource, ::IFile* replacementSource, const std::vector<DWORD>* filter) {
    if (!CUICore::Load(userSource, replacementSource, filter)) return 0;
    CRootHolder holder;
    VisitRootInfo(&holder);
    root_ = holder.root;
    return 1;
}

int CCfgxUICore::CopyValue(DWORD functionId, const CCoreBaseInfo* source) {
    CCoreFunction* fn = FindFunction(functionId);
    if (fn == nullptr || source == nullptr) return 0;
    switch (fn->Kind()) {
    case 0: {
        LONG id = 0;
        if (!source->GetId(&id)) return 0;
        std::vector<CCoreItemInfo*> items;
        GetItems(functionId, items);
        for (CCoreItemInfo* item : items) {
            LONG itemId = 0;
            if (item->GetId(&itemId) && itemId == id) {
                if (!item->SetAttribute(nullptr, u"A", u"l")) return 0;
            } else if (item->AttributeEquals(u"A", u"l")) {
                if (!item->SetAttribute(nullptr, u"A", u"m")) return 0;
            }
        }
        return 1;
    }
    case 2: {
        LONG value = 0;
        CCoreItemInfo* item = FindItem(functionId, 0);
        if (!source->GetXValue(&value) || item == nullptr) return 0;
        return item->SetXValue(value) ? 1 : 0;
    }
    case 4: {
        std::u16string text;
        CCoreItemInfo* item = FindItem(functionId, 0);
        if (!source->GetYString(&text) || item == nullptr) return 0;
        return item->SetText(u"y", text.c_str()) ? 1 : 0;
    }
    default:
        return 0;
    }
}

int CCfgxUICore::Save(const WCHAR* path) {
    auto* info = dynamic_cast<CCfgxModelInfo*>(ModelInformation());
    if (path == nullptr || info == nullptr) return 0;
    CCoreBaseInfo functions;
    if (!functions.SetTagName(u"g")) return 0;
    for (const auto& [fid, fn] : Functions()) {
        auto copy = std::make_unique<CCoreBaseInfo>();
        if (!copy->CopyFrom(fn.get())) return 0;
        std::vector<CCoreItemInfo*> items;
        GetItems(fid, items);
        for (const CCoreItemInfo* item : items) {
            auto itemCopy = std::make_unique<CCoreBaseInfo>();
            if (!itemCopy->CopyFrom(item) || !copy->AppendChild(itemCopy.get())) return 0;
            itemCopy.release();
        }
        if (!functions.AppendChild(copy.get())) return 0;
        copy.release();
    }
    return info->Save(path, root_, &functions);
}

}  // namespace UIProc
