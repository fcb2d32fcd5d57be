#include "ui/ddi/uipageresource.h"

#include <vector>

#include "platform/base/locale.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"

namespace UIProc {

CUIPageResource::~CUIPageResource() {
    if (module_ != nullptr) FreeLibrary(module_);
}

int CUIPageResource::Load(const WCHAR* modulePath, int dataFile) {
    if (module_ != nullptr) {
        FreeLibrary(module_);
        module_ = nullptr;
    }
    if (modulePath == nullptr || *modulePath == 0) return 0;
    module_ = dataFile ? LoadLibraryExW(modulePath, nullptr, LOAD_LIBRARY_AS_DATAFILE) : LoadLibraryW(modulePath);
    return module_ != nullptr ? 1 : 0;
}

void CUIPageResource::SetStringData(const std::u16string& path, LANGID language) {
    stringPath_ = path;
    wanted_ = language;
    stringState_ = 0;
    strings_ = zv::xml::Document();
    language_ = zv::xml::Node();
    languageId_ = 0;
}

LANGID CUIPageResource::StringLanguage() { return LoadStringData() ? languageId_ : 0; }

namespace {

// The language an "F" element stands for; false when "a" is not a number.
bool LanguageOf(const zv::xml::Node& f, DWORD* id) {
    std::u16string text;
    if (f.getAttribute(u"a", &text) != S_OK || text.empty()) return false;
    const WCHAR* end = nullptr;
    *id = zv::WcsToULong(text.c_str(), &end, 0);
    return end != text.c_str();
}

}  // namespace

// Reads the document once and chooses the language: the one asked for (the
// user's when none is), exactly or else by its primary language (low 10
// bits); when the document has neither, its default language the same way.
bool CUIPageResource::LoadStringData() {
    if (stringState_ != 0) return stringState_ > 0;
    stringState_ = -1;
    if (stringPath_.empty()) return false;
    zv::xml::Document doc = zv::xml::Document::Create();
    doc.put_async(VARIANT_FALSE);
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (doc.load(stringPath_, &ok) != S_OK || ok != VARIANT_TRUE) return false;
    zv::xml::NodeList list;
    if (doc.selectNodes(u"//y/F", &list) != S_OK) return false;
    std::vector<std::pair<DWORD, zv::xml::Node>> languages;
    DWORD fallback = 1033;
    zv::xml::Node f;
    while (list.nextNode(&f) == S_OK) {
        DWORD id = 0;
        if (!LanguageOf(f, &id)) continue;
        std::u16string mark;
        if (f.getAttribute(u"A", &mark) == S_OK && mark == u"l") fallback = id;
        languages.emplace_back(id, f);
    }
    auto choose = [&](DWORD wanted) -> const std::pair<DWORD, zv::xml::Node>* {
        for (const auto& l : languages) {
            if (l.first == wanted) return &l;
        }
        for (const auto& l : languages) {
            if ((l.first & 0x3FF) == (wanted & 0x3FF)) return &l;
        }
        return nullptr;
    };
    const auto* chosen = choose(wanted_ != 0 ? wanted_ : GetUserDefaultLangID());
    if (chosen == nullptr) chosen = choose(fallback);
    if (chosen == nullptr) return false;
    strings_ = doc;
    language_ = chosen->second;
    languageId_ = static_cast<LANGID>(chosen->first);
    stringState_ = 1;
    return true;
}

int CUIPageResource::GetString(DWORD id, std::u16string* out) {
    if (out == nullptr) return 0;
    if (LoadStringData()) {
        zv::xml::Node e;
        std::u16string text;
        std::u16string query = u"E[@a='" + zv::ToU16(std::to_string(id)) + u"']";
        if (language_.selectSingleNode(query, &e) == S_OK && e.getAttribute(u"w", &text) == S_OK) {
            if (text.size() > static_cast<size_t>(kUIStringMax)) text.resize(kUIStringMax);
            *out = text;
            return 1;
        }
    }
    if (module_ == nullptr) return 0;
    WCHAR buffer[kUIStringMax + 1] = {};
    int n = LoadStringW(module_, static_cast<UINT>(id), buffer, kUIStringMax + 1);
    if (n <= 0) return 0;
    out->assign(buffer, static_cast<size_t>(n));
    return 1;
}

}  // namespace UIProc
