// The UI core, model information and reader that write a CFGX file back.
#include "ui/framework/cfgxuicore.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/files.h"

namespace UIProc {

using UICore::CCoreBaseInfo;
using UICore::CCoreFunction;
using UICore::CCoreItemInfo;
namespace xml = zv::xml;

CCfgxModelInfo::~CCfgxModelInfo() = default;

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

namespace {

// The files written by saves of this process, each found by the whole of
// what it was written from: the bytes the model document was parsed from
// (the document as it stood before the save), and the root information and
// every function with its items as the save puts them into the document.
// The same key gives the same bytes, so a save whose key is kept writes the
// kept bytes instead of building the document's elements again.  The most
// recently used come first; at most kKeptSaves (the four files of a save,
// twice over).
// The document's bytes are held as the handler read them (shared, not
// copied) in place of the document's text, which its serialisation made
// anew for every save.  A key is compared by its hash (of the elements and
// the document's length) first and then byte for byte in one call each:
// keys run to the size of the document, and a comparison of their
// characters one by one took a twentieth of a save.
struct KeptSave {
    std::shared_ptr<const std::string> document;
    std::u16string key;
    size_t hash = 0;
    std::shared_ptr<const std::string> bytes;
};

size_t HashOf(const std::string& document, const std::u16string& key) {
    return std::hash<std::u16string_view>{}(key) ^ (document.size() * 0x9E3779B97F4A7C15ull);
}

bool SameKey(const KeptSave& kept, const std::string& document, const std::u16string& key, size_t hash) {
    return kept.hash == hash && kept.key.size() == key.size() && kept.document->size() == document.size() &&
           std::memcmp(kept.key.data(), key.data(), key.size() * sizeof(char16_t)) == 0 &&
           (kept.document.get() == &document ||
            std::memcmp(kept.document->data(), document.data(), document.size()) == 0);
}
constexpr size_t kKeptSaves = 8;
// The depth of element the document's writer takes (deeper fails the save).
constexpr int kMaxKeyDepth = 64;

std::mutex g_keptMutex;
std::vector<KeptSave>& KeptSaves() {
    static std::vector<KeptSave> kept;
    return kept;
}

void PutText(std::u16string& key, std::u16string_view text) {
    key += char16_t(text.size() & 0xFFFF);
    key += char16_t(text.size() >> 16);
    key.append(text);
}

// Appends the element as the document's writer reads it (its tag, its
// attributes in order, its children and then `more`, its text as far as the
// writer takes it).  False beyond the writer's depth.
bool PutElement(std::u16string& key, const CCoreBaseInfo* element, int depth,
                const std::vector<CCoreItemInfo*>* more = nullptr) {
    if (depth > kMaxKeyDepth) return false;
    key += u'<';
    PutText(key, element->Tag());
    key += char16_t(element->AttributeCount() & 0xFFFF);
    for (int i = 0; i < element->AttributeCount(); ++i) {
        const auto* a = element->AttributeAt(i);
        if (a == nullptr) return false;
        PutText(key, a->first);
        PutText(key, a->second);
    }
    for (const CCoreBaseInfo* c : element->Children())
        if (!PutElement(key, c, depth + 1)) return false;
    if (more != nullptr)
        for (const CCoreItemInfo* c : *more)
            if (!PutElement(key, c, depth + 1)) return false;
    WCHAR text[256];
    element->GetText(nullptr, text, 256);
    key += u'>';
    PutText(key, text);
    return true;
}

}  // namespace

int CCfgxUICore::Save(const WCHAR* path) {
    auto* info = dynamic_cast<CCfgxModelInfo*>(ModelInformation());
    if (path == nullptr || info == nullptr) return 0;
    UICore::CModelInfoHandler* handler = info->BaseHandler();
    if (handler == nullptr || !handler->HasDocument()) return 0;
    // The key of this save; none (and nothing kept) when the document does
    // not stand as parsed from a file's bytes (this core saved it before,
    // or it was read otherwise) or an element lies deeper than the writer
    // goes.  Built in a buffer kept by the thread, whose room the next save
    // reuses.
    const std::shared_ptr<const std::string> document = written_ ? nullptr : handler->ParsedBytes();
    thread_local std::u16string buffer;
    std::u16string& key = buffer;
    key.clear();
    bool keyed = document != nullptr;
    if (keyed && root_ != nullptr) keyed = PutElement(key, root_, 0);
    if (keyed && root_ == nullptr) key += u'-';
    // With no user or replacement document a function's items not loaded
    // yet are the document's (its bytes are in the key): a mark stands for
    // them, and they are loaded only by a save that builds the file.
    const bool documentItems = info->UserHandler() == nullptr && info->ReplacementHandler() == nullptr;
    for (auto f = Functions().begin(); keyed && f != Functions().end(); ++f) {
        if (documentItems && f->second->ItemList().empty()) {
            key += u'=';
            keyed = PutElement(key, f->second.get(), 1);
            continue;
        }
        std::vector<CCoreItemInfo*> items;
        GetItems(f->first, items);
        keyed = PutElement(key, f->second.get(), 1, &items);
    }
    const std::filesystem::path host = zv::MapPath(std::u16string_view(path));
    const size_t hash = keyed ? HashOf(*document, key) : 0;
    if (keyed) {
        std::shared_ptr<const std::string> bytes;
        {
            std::lock_guard<std::mutex> lock(g_keptMutex);
            auto& kept = KeptSaves();
            auto hit = std::find_if(kept.begin(), kept.end(),
                                    [&](const KeptSave& k) { return SameKey(k, *document, key, hash); });
            if (hit != kept.end()) {
                std::rotate(kept.begin(), hit, hit + 1);
                bytes = kept.front().bytes;
            }
        }
        if (bytes) return !host.empty() && zv::ReplaceFileAtomic(host, std::string_view(*bytes)) ? 1 : 0;
    }
    written_ = true;
    const int saved = SaveElements(path);
    if (saved && keyed && !host.empty()) {
        if (std::optional<std::string> bytes = zv::ReadWholeFile(host)) {
            auto kept = std::make_shared<const std::string>(std::move(*bytes));
            std::lock_guard<std::mutex> lock(g_keptMutex);
            auto& list = KeptSaves();
            if (list.size() >= kKeptSaves) list.pop_back();
            list.insert(list.begin(), KeptSave{document, key, hash, std::move(kept)});
        }
    }
    return saved;
}

int CCfgxUICore::SaveElements(const WCHAR* path) {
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
