// CXmlToSTL: the cursor reader of the model package's XML documents.
#include "ui/ddi/xmltostl.h"

#include <optional>

#include "platform/base/files.h"
#include "platform/base/strings.h"

namespace {

// Whether the file opens for reading.
bool Opens(const WCHAR* path) {
    // The open fails while another handle has the file open for writing, because only reading is
    // shared. Failure is INVALID_HANDLE_VALUE, not null.
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

}  // namespace

std::optional<std::string> CXmlToSTL::ReadFile(const WCHAR* path) {
    if (path == nullptr || *path == 0 || !Opens(path)) return std::nullopt;
    return zv::xml::ReadDocumentFile(path);
}

int CXmlToSTL::Load(const WCHAR* path, std::string* parsed) {
    // The stacked lists and nodes belong to the previous document, so they go first, even if the
    // new load then fails.
    lists_.clear();
    nodes_.clear();
    if (parsed == nullptr) {
        if (path == nullptr || *path == 0 || !Opens(path) || LoadXml(path, nullptr) != S_OK) return 0;
        return HasDocument() && bool(DomElement()) ? 1 : 0;
    }
    // The file is read once and those same bytes are parsed, so *parsed holds exactly what the
    // document was made from. It is written only on success.
    std::optional<std::string> bytes = ReadFile(path);
    if (!bytes || !LoadBytes(*bytes)) return 0;
    *parsed = std::move(*bytes);
    return 1;
}

int CXmlToSTL::LoadBytes(std::string_view bytes) {
    lists_.clear();
    nodes_.clear();
    if (LoadXmlBytes(std::span<const BYTE>(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size())) != S_OK)
        return 0;
    // A document without a root element counts as not loaded, since queries start from that
    // element.
    return HasDocument() && bool(DomElement()) ? 1 : 0;
}

int CXmlToSTL::SetQuery(std::u16string_view query) {
    // A query that is too long is refused and the previous one stays in force.
    if (query.size() >= kQueryMax) return 0;
    query_.assign(query);
    return 1;
}

int CXmlToSTL::SetChildFilter(std::u16string_view name) {
    if (name.size() >= kFilterMax) return 0;
    filter_.assign(name);
    return 1;
}

// Puts the result on top of the list stack. After a 0 nothing was added, so the caller must call
// ReleaseList only after a 1.
int CXmlToSTL::SelectNodes() {
    if (!HasDocument() || !DomElement() || query_.empty()) return 0;
    zv::xml::NodeList list;
    if (DomElement().selectNodes(query_, &list) != S_OK || !list) return 0;
    lists_.push_back(std::move(list));
    return 1;
}

// Lists the children of the current node, which allows nested walks. The outer list is current
// again only after ReleaseList.
int CXmlToSTL::SelectChildren() {
    if (nodes_.empty()) return 0;
    zv::xml::NodeList list;
    if (nodes_.back().get_childNodes(&list) != S_OK || !list) return 0;
    lists_.push_back(std::move(list));
    return 1;
}

LONG CXmlToSTL::GetCount() const { return lists_.empty() ? 0 : lists_.back().length(); }

// Nodes have a stack of their own: the item comes from the top list and becomes the current node
// until ReleaseItem.
int CXmlToSTL::GetItem(LONG i) {
    if (lists_.empty()) return 0;
    zv::xml::Node node;
    if (lists_.back().get_item(i, &node) != S_OK || !node) return 0;
    nodes_.push_back(std::move(node));
    return 1;
}

void CXmlToSTL::ReleaseItem() {
    if (!nodes_.empty()) nodes_.pop_back();
}

void CXmlToSTL::ReleaseList() {
    if (!lists_.empty()) lists_.pop_back();
}

int CXmlToSTL::GetNodeName(std::u16string* out) const {
    if (nodes_.empty() || out == nullptr) return 0;
    return nodes_.back().get_baseName(out) == S_OK ? 1 : 0;
}

int CXmlToSTL::AttrText(const zv::xml::Node& node, const WCHAR* name, std::u16string* out) {
    if (!node || name == nullptr || out == nullptr) return 0;
    // Only elements have attributes; text and comment nodes answer 0 and leave *out alone.
    if (node.nodeType() != zv::xml::NODE_ELEMENT) return 0;
    std::u16string text;
    if (node.getAttribute(name, &text) != S_OK) return 0;
    *out = std::move(text);
    return 1;
}

DWORD CXmlToSTL::ParseNumber(const std::u16string& text) {
    // Base 0 reads "0x409" as 1033 and "12" as 12; a text that does not start with a number gives
    // 0.
    return static_cast<DWORD>(zv::WcsToULong(text.c_str(), nullptr, 0));
}

int CXmlToSTL::GetAttrText(const WCHAR* name, std::u16string* out) const {
    if (nodes_.empty()) return 0;
    return AttrText(nodes_.back(), name, out);
}

int CXmlToSTL::GetAttrInt(const WCHAR* name, DWORD* out) const {
    std::u16string text;
    // A 0 means that the attribute is missing. One that is present without being a number still
    // gives 1, with *out set to 0.
    if (out == nullptr || !GetAttrText(name, &text)) return 0;
    *out = ParseNumber(text);
    return 1;
}

// Walks the top list without touching either stack, so the caller's cursor stays put. Results are
// added to the maps, which are not cleared first.
int CXmlToSTL::CollectIds(IdLists* byParent, IdLists* byChild, std::map<DWORD, DWORD>* kinds) {
    if (lists_.empty() || byParent == nullptr) return 0;
    const std::u16string wanted = filter_.empty() ? std::u16string(u"E") : filter_;
    const zv::xml::NodeList list = lists_.back();
    auto number = [](const zv::xml::Node& n, const WCHAR* name) {
        std::u16string text;
        return AttrText(n, name, &text) ? ParseNumber(text) : DWORD(0);
    };
    for (LONG i = 0, count = list.length(); i < count; ++i) {
        const zv::xml::Node p = list.item(i);
        if (!p || p.nodeType() != zv::xml::NODE_ELEMENT) continue;
        const DWORD pid = number(p, u"a");
        // Parents and children share this map, and the first kind seen for an id stays.
        if (kinds) kinds->emplace(pid, number(p, u"n"));
        std::vector<DWORD> children;
        zv::xml::NodeList childNodes;
        if (p.get_childNodes(&childNodes) == S_OK && childNodes) {
            for (LONG j = 0, n = childNodes.length(); j < n; ++j) {
                const zv::xml::Node c = childNodes.item(j);
                if (!c || c.nodeType() != zv::xml::NODE_ELEMENT || c.baseName() != wanted) continue;
                const DWORD cid = number(c, u"a");
                // Parent 5 with children 7 and 8 gives 5: {7, 8} in byParent, and 7: {5} and 8:
                // {5} in byChild.
                children.push_back(cid);
                if (byChild) (*byChild)[cid].push_back(pid);
                if (kinds) kinds->emplace(cid, number(c, u"n"));
            }
        }
        // A parent without matching children still gets an entry, with an empty list. For a
        // repeated parent id the first list stays.
        byParent->emplace(pid, std::move(children));
    }
    return 1;
}
