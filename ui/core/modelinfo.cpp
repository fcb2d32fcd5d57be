/*
 * Reads a model's configuration document into core elements, merges the user's own items over it,
 * and writes changed items back. The base handler owns the parsed document, its namespace table
 * and the DOM writing steps; the model handler turns nodes into functions, items, rules and ids. A
 * plain handler loading from a path answers from a process-wide image of the same bytes and goes
 * back to the document's own nodes before it edits them. Functions must be loaded before their
 * items, because LoadFunctions records which ids LoadItems may serve. CModelInfo holds up to three
 * handlers, for base, user and replacement documents, and decides whose items reach the caller.
 */
#include "ui/core/modelinfo.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <typeinfo>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/handle.h"
#include "platform/base/strings.h"
#include "ui/core/uicore.h"


namespace UICore {

namespace {

using zv::xml::Document;
using zv::xml::DOMNodeType;
using zv::xml::Element;
using zv::xml::NamedNodeMap;
using zv::xml::Node;
using zv::xml::NodeList;

// Model trees are a handful of levels deep; deeper input is refused rather
// than followed down the stack.
constexpr int kMaxDepth = 64;

// The argument's type decides the digits: the 32 bits 0xFFFFFFFF give "4294967295" as a DWORD and
// "-1" as a LONG. The results go into queries that compare text, so a cast at the call changes
// what is matched or stored.
std::u16string Num(DWORD v) { return zv::ToU16(std::to_string(v)); }
std::u16string Num(LONG v) { return zv::ToU16(std::to_string(v)); }

// The attribute "a" of a DOM element as a 32-bit value; false when missing.
bool ReadIdAttribute(const Node& node, DWORD* out) {
    std::u16string v;
    // A missing attribute leaves *out untouched, so the caller must test the result before it uses
    // the value; GetIdList skips such an element.
    if (node.getAttribute(u"a", &v) != S_OK) return false;
    *out = static_cast<DWORD>(ParseCoreInt(v.c_str()));
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// CXmlNamespaceManager

HRESULT CXmlNamespaceManager::AddNamespace(const WCHAR* prefix, const WCHAR* uri, LONG value) {
    if (prefix == nullptr || uri == nullptr) return E_INVALIDARG;
    Pair p(prefix, uri);
    // The first declaration of a prefix and URI pair decides its mark. A pair read from a document
    // with mark 1 keeps it when RegisterPrivatePrefix later adds the same pair with mark 0.
    if (marks_.count(p)) return S_OK;
    pairs_.push_back(p);
    marks_.emplace(p, value);
    // An empty prefix stands for the default namespace. A later pair with an empty prefix and
    // another URI takes over as the default, though both pairs stay in the list.
    if (p.first.empty()) defaultUri_ = p.second;
    return S_OK;
}

// Searches in order of declaration, so the first prefix bound to a URI wins. An unknown URI gives
// S_FALSE, which passes SUCCEEDED, so callers have to compare with S_OK.
HRESULT CXmlNamespaceManager::GetPrefixForUri(const WCHAR* uri, std::u16string* prefix) const {
    if (uri == nullptr || prefix == nullptr) return E_INVALIDARG;
    for (const Pair& p : pairs_) {
        if (p.second == uri) {
            *prefix = p.first;
            return S_OK;
        }
    }
    return S_FALSE;
}

// Gives -1 for a pair that was not added, which keeps it apart from the marks 0 and 1 used in this
// code.
LONG CXmlNamespaceManager::DeclaredMark(const std::u16string& prefix, const std::u16string& uri) const {
    auto it = marks_.find(Pair(prefix, uri));
    return it == marks_.end() ? -1 : it->second;
}

// ---------------------------------------------------------------------------
// CXmlHandlerBase

CXmlHandlerBase::CXmlHandlerBase() = default;
CXmlHandlerBase::~CXmlHandlerBase() = default;

void CXmlHandlerBase::ReleaseDocument() {
    // Counting here as well as in TakeParsed makes a noted document number stale as soon as the
    // document goes, even when the load that follows fails. KeepsModelItems relies on this.
    ++documents_;
    documentElement_ = Element();
    document_ = Document();
}

// A source must already be open when it is passed in, and it is closed on each way out of its
// branch. The path is used only without a source. An empty, short or unparsable document gives
// S_FALSE, so success means S_OK exactly.
HRESULT CXmlHandlerBase::LoadXml(const WCHAR* path, IFile* source) {
    ReleaseDocument();
    Document doc = Document::Create();
    // With asynchronous loading off, the load call returns after parsing has ended, so its result
    // can be judged at once.
    doc.put_async(zv::xml::VARIANT_FALSE);
    doc.put_validateOnParse(zv::xml::VARIANT_FALSE);
    doc.put_resolveExternals(zv::xml::VARIANT_FALSE);

    HRESULT hr;
    if (source != nullptr) {
        DWORD size = source->GetLength();
        if (size == 0) {
            source->Close();
            return S_FALSE;
        }
        std::vector<BYTE> bytes;
        // The size comes from the file, so the allocation may fail; the exception is turned into a
        // result here, after the source has been closed.
        try {
            bytes.resize(size);
        } catch (const std::bad_alloc&) {
            source->Close();
            return E_OUTOFMEMORY;
        }
        DWORD got = source->Read(bytes.data(), size);
        source->Close();
        // A short read is refused before parsing, so a truncated document cannot be taken for the
        // whole one.
        if (got != size) return S_FALSE;
        hr = doc.loadBytes(bytes);
    } else {
        if (path == nullptr) return E_INVALIDARG;
        hr = doc.load(std::u16string(path));
    }
    return TakeParsed(doc, hr);
}

HRESULT CXmlHandlerBase::LoadXmlBytes(std::span<const BYTE> bytes) {
    ReleaseDocument();
    Document doc = Document::Create();
    doc.put_async(zv::xml::VARIANT_FALSE);
    doc.put_validateOnParse(zv::xml::VARIANT_FALSE);
    doc.put_resolveExternals(zv::xml::VARIANT_FALSE);
    return TakeParsed(doc, doc.loadBytes(bytes));
}

// Common end of both loads: it adopts the document only when parsing gave S_OK and a root element
// exists. Parse failures of whatever code come back as S_FALSE, while a failure to collect
// namespaces keeps its own code and drops the document again.
HRESULT CXmlHandlerBase::TakeParsed(Document doc, HRESULT hr) {
    if (hr != S_OK) {
        // The parse error is read and dropped: the caller sees a missing document.
        zv::xml::ParseError err;
        doc.get_parseError(&err);
        return S_FALSE;
    }
    document_ = doc;
    ++documents_;
    if (document_.get_documentElement(&documentElement_) != S_OK || !documentElement_) {
        ReleaseDocument();
        return S_FALSE;
    }
    HRESULT ns = CollectNamespaces();
    // A root without attributes makes CollectNamespaces return S_FALSE, which is no failure here:
    // the document is kept, but no new namespace table is made for it.
    if (FAILED(ns)) {
        ReleaseDocument();
        return ns;
    }
    return S_OK;
}

HRESULT CXmlHandlerBase::CollectNamespaces() {
    if (!documentElement_) return E_FAIL;
    NamedNodeMap attrs;
    if (documentElement_.get_attributes(&attrs) != S_OK) return E_FAIL;
    LONG n = 0;
    attrs.get_length(&n);
    if (n == 0) return S_FALSE;
    auto manager = std::unique_ptr<CXmlNamespaceManager>(new (std::nothrow) CXmlNamespaceManager());
    if (!manager) return E_OUTOFMEMORY;
    for (LONG i = 0; i < n; ++i) {
        Node a;
        if (attrs.get_item(i, &a) != S_OK) continue;
        std::u16string prefix = a.prefix();
        std::u16string value = a.text();
        // For xmlns:p="u" the prefix is "xmlns" and the base name is "p", so the pair stored is
        // (p, u). Only the root element's declarations are read, not those on deeper elements.
        if (prefix == u"xmlns") {
            manager->AddNamespace(a.baseName().c_str(), value.c_str(), 1);
        } else if (prefix.empty() && a.nodeName() == u"xmlns") {
            // The default declaration: elements without a prefix are in it.
            manager->AddNamespace(u"", value.c_str(), 1);
        }
    }
    // The table is replaced only once it is complete; the earlier returns leave the previous one
    // in place.
    namespaces_ = std::move(manager);
    return S_OK;
}

// Builds the name an element must carry to lie in the namespace. The default namespace is tried
// first, so a URI bound both as default and to a prefix gives the bare name: "E" under the
// default, "p:E" when only the prefix p is bound.
HRESULT CXmlHandlerBase::MakeQualifiedName(const WCHAR* localName, const WCHAR* uri, std::u16string* out) const {
    if (localName == nullptr || uri == nullptr || out == nullptr) return E_INVALIDARG;
    if (!namespaces_) return E_FAIL;
    if (namespaces_->DefaultUri() == uri) {
        *out = localName;
        return S_OK;
    }
    std::u16string prefix;
    if (namespaces_->GetPrefixForUri(uri, &prefix) != S_OK) return E_FAIL;
    *out = prefix.empty() ? std::u16string(localName) : prefix + u":" + localName;
    return S_OK;
}

// The new element belongs to document_ but has no place in the tree until the caller appends it.
// It fails when the namespace table is missing or does not know the private URI, so a document
// without that declaration cannot be extended.
HRESULT CXmlHandlerBase::CreateElement(const WCHAR* localName, Element* out) {
    if (localName == nullptr || out == nullptr) return E_INVALIDARG;
    if (!document_) return E_FAIL;
    std::u16string qname;
    HRESULT hr = MakeQualifiedName(localName, kPrivateNamespaceUri, &qname);
    if (FAILED(hr)) return hr;
    Node node;
    hr = document_.createNode(zv::xml::NODE_ELEMENT, qname, kPrivateNamespaceUri, &node);
    if (FAILED(hr) || !node) return FAILED(hr) ? hr : E_FAIL;
    *out = node;
    return S_OK;
}

// The attribute is made in no namespace, and setting it replaces an attribute of the same name on
// the element.
HRESULT CXmlHandlerBase::SetElementAttribute(Element& element, const std::u16string& name, const std::u16string& value) {
    if (!document_ || !element) return E_FAIL;
    Node attr;
    HRESULT hr = document_.createNode(zv::xml::NODE_ATTRIBUTE, name, u"", &attr);
    if (FAILED(hr) || !attr) return FAILED(hr) ? hr : E_FAIL;
    hr = attr.put_nodeValue(value);
    if (FAILED(hr)) return hr;
    return element.setAttributeNode(attr);
}

HRESULT CXmlHandlerBase::AppendText(Element& element, const std::u16string& text) {
    if (!document_ || !element) return E_FAIL;
    Node t;
    HRESULT hr = document_.createTextNode(text, &t);
    if (FAILED(hr)) return hr;
    return element.appendChild(t);
}

HRESULT CXmlHandlerBase::AppendChild(Node& parent, const Node& child) {
    if (!parent || !child) return E_FAIL;
    return parent.appendChild(child);
}

HRESULT CXmlHandlerBase::RemoveChild(Node& parent, const Node& child) {
    if (!parent || !child) return E_FAIL;
    return parent.removeChild(child);
}

// The result has only the XML declaration and no root. It is handed to the caller and does not
// become this handler's document by itself.
HRESULT CXmlHandlerBase::CreateDocument(Document* out) {
    if (out == nullptr) return E_INVALIDARG;
    Document doc = Document::Create();
    doc.put_async(zv::xml::VARIANT_FALSE);
    doc.put_validateOnParse(zv::xml::VARIANT_FALSE);
    doc.put_resolveExternals(zv::xml::VARIANT_FALSE);
    Node pi;
    HRESULT hr = doc.createProcessingInstruction(u"xml", u"version=\"1.0\" encoding=\"UTF-8\"", &pi);
    if (FAILED(hr)) return hr;
    hr = doc.appendChild(pi);
    if (FAILED(hr)) return hr;
    *out = doc;
    return S_OK;
}

HRESULT CXmlHandlerBase::CreateRootElement(Document& document, Element* out) {
    if (out == nullptr) return E_INVALIDARG;
    Element root;
    // The element is created from document_, not from the argument, so the caller must have stored
    // the same document in document_ before this call.
    HRESULT hr = CreateElement(u"m", &root);
    if (FAILED(hr)) return hr;
    hr = document.appendChild(root);
    if (FAILED(hr)) return hr;
    *out = root;
    return S_OK;
}

// Looks only at direct children of the root and compares names without their prefix. When nothing
// matches, the result is that of the last step between nodes, so callers test for S_OK and not
// merely for success.
HRESULT CXmlHandlerBase::FindTopChild(const WCHAR* baseName, Node* out) const {
    if (baseName == nullptr || out == nullptr) return E_INVALIDARG;
    if (!documentElement_) return E_FAIL;
    Node child;
    HRESULT hr = documentElement_.get_firstChild(&child);
    while (hr == S_OK && child) {
        if (child.nodeType() == zv::xml::NODE_ELEMENT && child.baseName() == baseName) {
            *out = child;
            return S_OK;
        }
        Node next;
        hr = child.get_nextSibling(&next);
        child = next;
    }
    return hr;
}

HRESULT CXmlHandlerBase::AppendCoreElement(Node& parent, const CCoreBaseInfo* element) {
    return AppendCoreElementAt(parent, element, 0);
}

// Writes an element and its subtree depth first. The new node is attached to its parent before it
// is filled, so a failure further down leaves a partly written element in the tree.
HRESULT CXmlHandlerBase::AppendCoreElementAt(Node& parent, const CCoreBaseInfo* element, int depth) {
    if (element == nullptr) return E_INVALIDARG;
    // An element without a tag is left out together with its children and counts as success.
    if (element->Tag().empty()) return S_OK;
    // The top element has depth 0, so levels 0 to 64 are written and a child at depth 65 fails the
    // whole call.
    if (depth > kMaxDepth) return E_FAIL;
    Element el;
    HRESULT hr = CreateElement(element->Tag().c_str(), &el);
    if (FAILED(hr)) return hr;
    hr = AppendChild(parent, el);
    if (FAILED(hr)) return hr;
    for (int i = 0; i < element->AttributeCount(); ++i) {
        const auto* a = element->AttributeAt(i);
        hr = SetElementAttribute(el, a->first, a->second);
        if (FAILED(hr)) return hr;
    }
    for (const CCoreBaseInfo* c : element->Children()) {
        hr = AppendCoreElementAt(el, c, depth + 1);
        if (FAILED(hr)) return hr;
    }
    // Text is passed on through a buffer of 256 characters, terminator included; an empty text
    // adds no text node.
    WCHAR text[256];
    element->GetText(nullptr, text, 256);
    if (text[0] != 0) {
        hr = AppendText(el, text);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------
// CModelInfoHandler

CModelInfoHandler::CModelInfoHandler() = default;
CModelInfoHandler::~CModelInfoHandler() = default;

// Returns 0 for success and 1 for failure, the reverse of the other loads here. The held bytes are
// dropped first, so after a failed load KeepsModelItems no longer vouches for the earlier
// document.
int CModelInfoHandler::Load(const WCHAR* path, IFile* source) {
    parsedBytes_.reset();
    if (path == nullptr) return 1;
    if (source != nullptr) {
        // The source is remembered before it is opened: even when there is nothing to read yet, a
        // later Save goes through the same source.
        source_ = source;
        if (!source->Open(path, kSourceOpenRead)) return 1;
    } else {
        // This handle only proves that the file exists and can be read. It is closed at once, and
        // the contents are read by a separate open.
        HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h == INVALID_HANDLE_VALUE) return 1;
        CloseHandle(h);
        // Only an object of exactly this class uses the shared image. A derived handler takes the
        // ordinary load below and reads its elements from the document's nodes.
        if (typeid(*this) == typeid(CModelInfoHandler)) return LoadShared(path);
    }
    HRESULT hr = LoadXml(path, source);
    return hr == S_OK && HasDocument() ? 0 : 1;
}

// Parses the bytes even when an image of them exists, since queries and edits work on the
// document. What the image saves is building the functions, items and rules from nodes.
int CModelInfoHandler::LoadShared(const WCHAR* path) {
    const std::u16string name(path);
    std::optional<std::string> read = zv::xml::ReadDocumentFile(name);
    if (!read) return 1;
    auto bytes = std::make_shared<const std::string>(std::move(*read));
    const HRESULT hr = LoadXmlBytes(std::span<const BYTE>(reinterpret_cast<const BYTE*>(bytes->data()), bytes->size()));
    if (hr != S_OK || !HasDocument()) return 1;
    parsedBytes_ = bytes;
    // The number is noted after the load, which has itself raised it. Noted earlier, it would not
    // match and the kept items would go unused.
    parsedDocument_ = documents_;
    image_ = FindModelImage(name, *bytes);
    if (!image_) {
        // image_ is null at this point, so LoadProhibitInfos and GetIdList, called during the
        // build, read the document. If the build gives null the load still succeeds, and later
        // reads walk the nodes.
        image_ = BuildImage();
        StoreModelImage(name, *bytes, image_);
    }
    return 0;
}

// Builds the whole image or nothing: a missing "g", "k" or "j" section, or memory running out,
// gives null. Reading then falls back to the document, where each load reports its own missing
// section.
std::shared_ptr<const CModelImage> CModelInfoHandler::BuildImage() {
    auto image = std::shared_ptr<CModelImage>(new (std::nothrow) CModelImage());
    if (!image) return nullptr;
    Node section;
    // The functions, each id's first element with its items.
    if (FindTopChild(u"g", &section) != S_OK) return nullptr;
    Node child;
    if (FAILED(section.get_firstChild(&child))) return nullptr;
    std::set<DWORD> seen;
    while (child) {
        if (child.nodeType() == zv::xml::NODE_ELEMENT) {
            std::u16string a;
            child.getAttribute(u"a", &a);
            CModelImage::Function f;
            f.fid = static_cast<DWORD>(ParseCoreInt(a.c_str()));
            // With functions 5, 7, 5 in the document, three records are made: the first two have
            // elements and items, while the third has a null element and can only bring an
            // insertion point.
            if (seen.insert(f.fid).second) {
                f.element.reset(new (std::nothrow) CCoreFunction());
                if (!f.element || !BuildElement(f.element.get(), child)) return nullptr;
                std::u16string n;
                f.kind = child.getAttribute(u"n", &n) == S_OK ? ParseCoreInt(n.c_str()) : 0;
                NodeList list;
                if (child.selectNodes(u"E", &list) != S_OK) return nullptr;
                auto& items = image->items[f.fid];
                for (LONG i = 0; i < list.length(); ++i) {
                    auto item = std::unique_ptr<CCoreItemInfo>(new (std::nothrow) CCoreItemInfo());
                    if (!item || !BuildElement(item.get(), list.item(i))) return nullptr;
                    items.push_back(std::move(item));
                }
            }
            std::u16string o;
            if (child.getAttribute(u"o", &o) == S_OK) {
                f.hasInsertPoint = true;
                f.insertPoint = o;
            }
            image->functions.push_back(std::move(f));
        }
        Node next;
        if (FAILED(child.get_nextSibling(&next))) return nullptr;
        child = next;
    }
    // The rules and the priority list, read as their own loads read them.
    std::vector<CCoreProhibitInfo*> entries;
    const int rules = LoadProhibitInfos(entries);
    // The entries are taken over before the result is tested, so those read before a failure are
    // freed with the image.
    for (CCoreProhibitInfo* e : entries) image->prohibits.emplace_back(e);
    if (!rules || !GetIdList(image->ids)) return nullptr;
    return image;
}

// Moves the handler from the image back to the document's nodes. LoadItems will then need a node
// for each function already served, so these are looked up before the image goes; emplace keeps
// the first node of a repeated id, the one whose items the image held.
void CModelInfoHandler::LeaveImage() {
    if (!image_) return;
    Node g, child;
    if (FindTopChild(u"g", &g) == S_OK && SUCCEEDED(g.get_firstChild(&child))) {
        while (child) {
            DWORD fid = 0;
            if (child.nodeType() == zv::xml::NODE_ELEMENT) {
                std::u16string a;
                child.getAttribute(u"a", &a);
                fid = static_cast<DWORD>(ParseCoreInt(a.c_str()));
                if (imageFunctions_.count(fid)) functionNodes_.emplace(fid, child);
            }
            Node next;
            if (FAILED(child.get_nextSibling(&next))) break;
            child = next;
        }
    }
    image_.reset();
    imageFunctions_.clear();
}

// The root is fetched on first use and then kept; StoreFunctionItems empties it when it creates a
// new document.
Element& CModelInfoHandler::QueryElement() {
    if (!queryElement_) document_.get_documentElement(&queryElement_);
    return queryElement_;
}

int CModelInfoHandler::BuildElement(CCoreBaseInfo* element, const Node& node) {
    return BuildElementAt(element, node, 0);
}

// Fills the element from the node, children first and attributes last. On failure it returns 0
// with the element partly filled; the element stays the caller's to free.
int CModelInfoHandler::BuildElementAt(CCoreBaseInfo* element, const Node& node, int depth) {
    if (element == nullptr || !node) return 0;
    if (depth > kMaxDepth) return 0;
    element->SetTagName(node.baseName().c_str());

    Node first;
    // Only the very first child node can supply text: "ab<x/>cd" gives "ab", and text that follows
    // a comment or an element is not taken.
    if (node.get_firstChild(&first) == S_OK && first) {
        // Only character data is an element's text (a comment is not).
        DOMNodeType t = first.nodeType();
        if (t == zv::xml::NODE_TEXT || t == zv::xml::NODE_CDATA_SECTION) {
            std::u16string v;
            if (first.get_nodeValue(&v) == S_OK) element->SetText(nullptr, v.c_str());
        }
    }

    const bool isFunction = dynamic_cast<CCoreFunction*>(element) != nullptr;
    Node child = first;
    while (child) {
        if (child.nodeType() == zv::xml::NODE_ELEMENT) {
            std::u16string name = child.baseName();
            // A function's items are left out of its element because LoadItems builds them
            // separately. The test applies to the function's direct children only.
            if (!(isFunction && name == kTagItem)) {
                auto* c = new (std::nothrow) CCoreBaseInfo();
                if (c == nullptr) return 0;
                // The child is still owned here until it is appended, so a failed subtree must be
                // deleted before leaving.
                if (!BuildElementAt(c, child, depth + 1)) {
                    delete c;
                    return 0;
                }
                element->AppendChild(c);
            }
        }
        Node next;
        child.get_nextSibling(&next);
        child = next;
    }

    NamedNodeMap attrs;
    if (node.get_attributes(&attrs) == S_OK) {
        LONG n = 0;
        attrs.get_length(&n);
        for (LONG i = 0; i < n; ++i) {
            Node a;
            if (attrs.get_item(i, &a) != S_OK) continue;
            // Attributes keep their full name with any prefix, whereas the tag was stored without
            // one and gets its prefix again from MakeQualifiedName on writing.
            element->AddAttribute(a.nodeName().c_str(), a.text().c_str());
        }
    }
    return 1;
}

// Adds the wanted functions to the caller's map; a null filter wants them all. An id already in
// the map keeps its element and can only have its insertion point changed. On a 0 result the
// functions added so far remain in the map.
int CModelInfoHandler::LoadFunctions(FunctionMap& functions, const std::vector<DWORD>* filter) {
    if (!HasDocument()) return 0;
    if (image_) {
        for (const CModelImage::Function& f : image_->functions) {
            if (filter != nullptr && std::find(filter->begin(), filter->end(), f.fid) == filter->end()) continue;
            auto it = functions.find(f.fid);
            if (it == functions.end()) {
                // A repeated id's null element does not get this far: its first record stands
                // earlier in the list and passed the same filter, so the map already holds the id.
                auto fn = std::unique_ptr<CCoreFunction>(CModelImage::CopyFunction(f));
                if (!fn) return 0;
                functions.emplace(f.fid, std::move(fn));
            } else if (f.hasInsertPoint) {
                it->second->SetAttribute(nullptr, kAttrInsertPoint, f.insertPoint.c_str());
            }
            // LoadItems serves only the ids noted here, so a function that the filter left out has
            // no items to give, just as without an image.
            imageFunctions_.insert(f.fid);
        }
        return 1;
    }
    Node g;
    if (FindTopChild(u"g", &g) != S_OK) return 0;
    Node child;
    HRESULT hr = g.get_firstChild(&child);
    if (FAILED(hr)) return 0;
    while (child) {
        if (child.nodeType() == zv::xml::NODE_ELEMENT) {
            std::u16string a;
            child.getAttribute(u"a", &a);
            DWORD fid = static_cast<DWORD>(ParseCoreInt(a.c_str()));
            bool wanted = filter == nullptr || std::find(filter->begin(), filter->end(), fid) != filter->end();
            if (wanted) {
                auto it = functions.find(fid);
                if (it == functions.end()) {
                    auto fn = std::unique_ptr<CCoreFunction>(new (std::nothrow) CCoreFunction());
                    if (!fn) return 0;
                    if (!BuildElement(fn.get(), child)) return 0;
                    fn->SetId(fid);
                    std::u16string n;
                    // A function without a value kind is a list of choices.
                    fn->SetKind(child.getAttribute(u"n", &n) == S_OK ? ParseCoreInt(n.c_str()) : 0);
                    // LoadItems starts from this node. A second element of the same id does not
                    // replace it, so items come from the first one.
                    functionNodes_.emplace(fid, child);
                    functions.emplace(fid, std::move(fn));
                } else {
                    std::u16string o;
                    if (child.getAttribute(u"o", &o) == S_OK)
                        it->second->SetAttribute(nullptr, kAttrInsertPoint, o.c_str());
                    functionNodes_.emplace(fid, child);  // an existing record stays
                }
            }
        }
        Node next;
        if (FAILED(child.get_nextSibling(&next))) return 0;
        child = next;
    }
    return 1;
}

namespace {

// Items a load holds until it hands them on, freed when the load leaves
// before (an allocation failing on the way throws out of it).
class HeldItems {
public:
    // Keeps the address of the vector, which must outlive this object. Unless Keep is called, the
    // items it held before the load are freed too, not only the new ones.
    explicit HeldItems(std::vector<CCoreItemInfo*>& items) : items_(&items) {}
    ~HeldItems() {
        if (items_ == nullptr) return;
        for (CCoreItemInfo* i : *items_) delete i;
        items_->clear();
    }
    HeldItems(const HeldItems&) = delete;
    HeldItems& operator=(const HeldItems&) = delete;
    void Keep() { items_ = nullptr; }

private:
    std::vector<CCoreItemInfo*>* items_;
};

}  // namespace

// Hands the caller new items in document order. It returns 0 for a function that LoadFunctions has
// not taken from this document, and on failure empties the vector.
int CModelInfoHandler::LoadItems(DWORD fid, std::vector<CCoreItemInfo*>& out) {
    if (image_) {
        if (imageFunctions_.count(fid) == 0) return 0;
        auto items = image_->items.find(fid);
        if (items == image_->items.end()) return 1;
        HeldItems held(out);
        for (const auto& item : items->second) {
            std::unique_ptr<CCoreItemInfo> copy(CModelImage::CopyItem(*item));
            if (copy == nullptr) return 0;
            // The item goes into the vector before the pointer lets go of it: if growing the
            // vector throws, the item is still owned here and is freed.
            out.push_back(copy.get());
            copy.release();
        }
        held.Keep();
        return 1;
    }
    auto it = functionNodes_.find(fid);
    if (it == functionNodes_.end()) return 0;
    NodeList list;
    if (it->second.selectNodes(u"E", &list) != S_OK) return 0;
    HeldItems held(out);
    for (LONG i = 0; i < list.length(); ++i) {
        std::unique_ptr<CCoreItemInfo> item(new (std::nothrow) CCoreItemInfo());
        if (item == nullptr || !BuildElement(item.get(), list.item(i))) return 0;
        out.push_back(item.get());
        item.release();
    }
    held.Keep();
    return 1;
}

// On failure the entries already added stay in the vector and belong to the caller, which must
// free them.
int CModelInfoHandler::LoadProhibitInfos(std::vector<CCoreProhibitInfo*>& out) {
    if (!HasDocument()) return 0;
    if (image_) {
        for (const auto& entry : image_->prohibits) {
            CCoreProhibitInfo* copy = CModelImage::CopyProhibit(*entry);
            if (copy == nullptr) return 0;
            out.push_back(copy);
        }
        return 1;
    }
    Node k;
    if (FindTopChild(u"k", &k) != S_OK) return 0;
    Node child;
    k.get_firstChild(&child);
    while (child) {
        if (child.nodeType() == zv::xml::NODE_ELEMENT) {
            auto* entry = new (std::nothrow) CCoreProhibitInfo();
            if (entry == nullptr) return 0;
            if (!BuildElement(entry, child)) {
                delete entry;
                return 0;
            }
            // Indexing comes after the element is built, since it works on the conditions read
            // from the node; copies made from the image are indexed in the same way.
            entry->IndexConditions();
            out.push_back(entry);
        }
        Node next;
        child.get_nextSibling(&next);
        child = next;
    }
    return 1;
}

// The order and any repeats in the document are kept. The list is cleared first, so a failure does
// not leave old ids behind.
int CModelInfoHandler::GetIdList(std::vector<DWORD>& out) {
    out.clear();
    if (!HasDocument()) return 0;
    if (image_) {
        out = image_->ids;
        return 1;
    }
    Node j;
    if (FindTopChild(u"j", &j) != S_OK) return 0;
    Node child;
    j.get_firstChild(&child);
    while (child) {
        DWORD id;
        if (child.nodeType() == zv::xml::NODE_ELEMENT && ReadIdAttribute(child, &id)) out.push_back(id);
        Node next;
        child.get_nextSibling(&next);
        child = next;
    }
    return 1;
}

// Gives the caller a copy it owns, or null. The lock is held only to look up and to store, not
// while the element is built, so two threads may both build one.
CCoreBaseInfo* CModelInfoHandler::GetRootInfo() {
    if (!KeepsModelItems()) return BuildRootInfo(nullptr);
    CModelImage::KeptItems& kept = image_->kept;
    std::shared_ptr<const CCoreBaseInfo> root;
    {
        std::lock_guard<std::mutex> hold(kept.lock);
        if (kept.rootKept) {
            // Kept with a null root means the document was searched and has none, so the search is
            // not repeated.
            if (!kept.root) return nullptr;
            root = kept.root;
        }
    }
    if (!root) {
        bool found = false;
        root.reset(BuildRootInfo(&found));
        // A root information found but not made (memory) is not kept as missing.
        if (!root) {
            if (found) return nullptr;
            std::lock_guard<std::mutex> hold(kept.lock);
            kept.rootKept = true;
            return nullptr;
        }
        std::lock_guard<std::mutex> hold(kept.lock);
        // If another thread stored its element in the meantime, that one is used and this thread's
        // own is dropped, so the kept root does not change once set.
        if (kept.rootKept && kept.root) root = kept.root;
        kept.root = root;
        kept.rootKept = true;
    }
    // The caller's own element: a copy (its pairs shared until either writes).
    std::unique_ptr<CCoreBaseInfo> copy(new (std::nothrow) CCoreBaseInfo());
    if (copy == nullptr || !copy->CopyFrom(root.get())) return nullptr;
    return copy.release();
}

// The flag separates two kinds of null: left false when there is no such element, set true when
// one was found but could not be built. GetRootInfo remembers only the first kind.
CCoreBaseInfo* CModelInfoHandler::BuildRootInfo(bool* found) {
    if (found != nullptr) *found = false;
    if (!HasDocument()) return nullptr;
    Node node;
    if (document_.selectSingleNode(u"//i", &node) != S_OK || !node) return nullptr;
    if (found != nullptr) *found = true;
    auto* info = new (std::nothrow) CCoreBaseInfo();
    if (info == nullptr) return nullptr;
    if (!BuildElement(info, node)) {
        delete info;
        return nullptr;
    }
    return info;
}

// If LoadShared noted document number 2, the next release makes the count 3 and this turns false,
// even if the handler still holds the old image.
bool CModelInfoHandler::KeepsModelItems() const {
    // The image is the one of the bytes the document was parsed from while
    // those bytes are held and no other document was taken since: a load
    // forgets them first, and every change the handler makes to the
    // document (StoreFunctionItems) forgets both.
    return image_ && parsedBytes_ && parsedDocument_ == documents_ && !handedOut_;
}

CCoreItemInfo* CModelInfoHandler::LoadItemByQuery(const std::u16string& query, bool* found) {
    if (found != nullptr) *found = false;
    if (!HasDocument()) return nullptr;
    Node node;
    if (document_.selectSingleNode(query, &node) != S_OK || !node) return nullptr;
    if (found != nullptr) *found = true;
    auto* item = new (std::nothrow) CCoreItemInfo();
    if (item == nullptr) return nullptr;
    if (!BuildElement(item, node)) {
        delete item;
        return nullptr;
    }
    return item;
}

// For function 5 and item -1 the query is //g/F[@a='5']/E[@a='-1']. The comparison is of text, so
// an id written as "05" in the document is not found by 5.
CCoreItemInfo* CModelInfoHandler::LoadItemInfo(DWORD fid, LONG iid, bool* found) {
    return LoadItemByQuery(u"//g/F[@a='" + Num(fid) + u"']/E[@a='" + Num(iid) + u"']", found);
}

// The result is shared and must not be changed. While the image vouches for the document, answers
// come from its kept list, where null also records an item known to be missing; otherwise the item
// is built anew for this call.
std::shared_ptr<const CCoreItemInfo> CModelInfoHandler::ModelItem(DWORD fid, LONG iid) {
    if (!KeepsModelItems()) return std::shared_ptr<const CCoreItemInfo>(LoadItemInfo(fid, iid));
    CModelImage::KeptItems& kept = image_->kept;
    const std::pair<DWORD, LONG> key{fid, iid};
    {
        std::lock_guard<std::mutex> hold(kept.lock);
        if (auto it = kept.items.find(key); it != kept.items.end()) return it->second;
    }
    bool found = false;
    std::shared_ptr<const CCoreItemInfo> item(LoadItemInfo(fid, iid, &found));
    // An item found but not made (memory ran out) is not kept as missing.
    if (found && !item) return item;
    std::lock_guard<std::mutex> hold(kept.lock);
    // At 4096 entries the list is emptied before the new one goes in. Items already handed out
    // live on through their shared pointers.
    if (kept.items.size() >= CModelImage::kMaxKeptItems) kept.items.clear();
    // emplace leaves an existing entry alone, so when two threads built the same item both receive
    // the one stored first.
    return kept.items.emplace(key, std::move(item)).first->second;
}

CCoreItemInfo* CModelInfoHandler::LoadDefaultItemInfo(DWORD fid) {
    return LoadItemByQuery(u"//g/F[@a='" + Num(fid) + u"']/E[@A='l']");
}

// Changes only the table used to form names, not the document. The mark 0 tells this pair from
// those read out of a root element, which have 1.
int CModelInfoHandler::RegisterPrivatePrefix() {
    if (!namespaces_) {
        namespaces_.reset(new (std::nothrow) CXmlNamespaceManager());
        if (!namespaces_) return 0;
    }
    return SUCCEEDED(namespaces_->AddNamespace(kPrivatePrefix, kPrivateNamespaceUri, 0)) ? 1 : 0;
}

// Replaces a function's stored items, creating the document and its "g" section when needed. The
// old element is removed before the new one is filled, so a 0 result can leave the document partly
// changed.
int CModelInfoHandler::StoreFunctionItems(DWORD fid, const std::vector<CCoreItemInfo*>& items, LONG insertPoint,
                                          int onlyUserItems) {
    // This must come before any edit: the image and the held bytes describe the document as it was
    // parsed, and items read from them afterwards would lack the change.
    LeaveImage();
    parsedBytes_.reset();
    if (!HasDocument()) {
        Document doc;
        if (FAILED(CreateDocument(&doc))) return 0;
        document_ = doc;
        if (!RegisterPrivatePrefix()) {
            ReleaseDocument();
            return 0;
        }
        // With the private URI as default, the new document's elements are written without a
        // prefix, as "m", "g" and "F".
        namespaces_->SetDefaultUri(kPrivateNamespaceUri);
        Element root;
        if (FAILED(CreateRootElement(document_, &root))) {
            ReleaseDocument();
            return 0;
        }
        documentElement_ = root;
        queryElement_ = Element();
    } else if (FAILED(document_.get_documentElement(&documentElement_)) || !documentElement_) {
        return 0;
    }

    Node g;
    if (document_.selectSingleNode(u"//g", &g) != S_OK || !g) {
        Element ng;
        if (FAILED(CreateElement(u"g", &ng))) return 0;
        if (FAILED(AppendChild(documentElement_, ng))) return 0;
        g = ng;
    }
    Node old;
    // The search covers the whole document but the removal is from "g", so an element found
    // elsewhere makes the call fail. The replacement is appended, which moves the function to the
    // end of the section.
    if (document_.selectSingleNode(u"//F[@a='" + Num(static_cast<LONG>(fid)) + u"']", &old) == S_OK && old) {
        if (FAILED(RemoveChild(g, old))) return 0;
    }
    Element f;
    if (FAILED(CreateElement(u"F", &f))) return 0;
    if (FAILED(AppendChild(g, f))) return 0;
    if (FAILED(SetElementAttribute(f, u"a", Num(static_cast<LONG>(fid))))) return 0;
    // The value -1 stands for no insertion point and writes no attribute.
    if (insertPoint != -1 && FAILED(SetElementAttribute(f, u"o", Num(insertPoint)))) return 0;
    for (const CCoreItemInfo* item : items) {
        if (onlyUserItems && !item->IsUserItem()) continue;
        if (FAILED(AppendCoreElement(f, item))) return 0;
    }
    return 1;
}

int CModelInfoHandler::Save(const WCHAR* path) {
    if (path == nullptr || !HasDocument()) return 0;
    // Without a source the document saves itself straight to the path; the temporary file below is
    // used only with a source.
    if (source_ == nullptr) return document_.save(path) == S_OK ? 1 : 0;

    std::u16string text;
    if (document_.get_xml(&text) != S_OK) return 0;
    // The document text ends with a line end; the stored file does not.
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
    const std::string bytes = zv::ToUtf8(text);

    // A source that keeps real files takes the text in a temporary file
    // beside the target, which then replaces the target: a write that fails
    // half way leaves the previous file whole. A source that keeps the data
    // elsewhere (printer data) opens only the target and replaces its value
    // with each write.
    const std::u16string temporary = std::u16string(path) + u".tmp";
    if (source_->Open(temporary.c_str(), kSourceOpenTemporary)) {
        const DWORD written = source_->Write(bytes.data(), static_cast<DWORD>(bytes.size()));
        // Flush is tried only after a complete write, and both must succeed before the temporary
        // file may take the target's place.
        const bool whole = written == bytes.size() && source_->Flush();
        if (!whole) {
            source_->Remove();
            return 0;
        }
        source_->Close();
        if (source_->Rename(temporary.c_str(), path)) return 1;
        // The rename failed, so the leftover temporary file is removed and the text is written
        // directly to the target instead.
        if (source_->Open(temporary.c_str(), kSourceOpenProbe)) source_->Remove();
    }

    if (source_->Open(path, kSourceOpenProbe)) {
        if (!source_->Remove()) {
            source_->Close();
            return 0;
        }
    }
    if (!source_->Open(path, kSourceOpenWrite)) return 0;
    DWORD written = source_->Write(bytes.data(), static_cast<DWORD>(bytes.size()));
    source_->Close();
    // A short write is reported as 0, but on this direct way an existing target has already been
    // removed and its former contents are gone.
    return written == bytes.size() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// CModelInfo

CModelInfo::CModelInfo() = default;

CModelInfo::~CModelInfo() {
    base_.reset();
    user_.reset();
    replacement_.reset();
}

CModelInfoHandler* CModelInfo::CreateHandler() { return new (std::nothrow) CModelInfoHandler(); }

// Only the base document is required. Load results for the user and replacement documents are
// ignored, so a missing file leaves a handler without a document, whose LoadItems adds nothing.
int CModelInfo::Open(IFilePath* filePath, IFile* userSource, IFile* replacementSource) {
    filePath_ = filePath;
    if (filePath_ == nullptr) return 0;
    // The XML document model needs no COM apartment on this platform, so the
    // model information initialises none (its flag stays 0).
    WCHAR path[MAX_PATH] = {};
    if (!filePath_->GetFilePath(kFileKindConfiguration, path, MAX_PATH, 1, 1)) return 0;
    base_.reset(CreateHandler());
    if (!base_ || base_->Load(path, nullptr) != 0) return 0;

    WCHAR userPath[MAX_PATH] = {};
    int haveUserPath = filePath_->GetFilePath(kFileKindUserItems, userPath, MAX_PATH, 1, 1);
    if (userSource != nullptr) {
        user_.reset(CreateHandler());
        // The handler learns its source inside Load, so without a user path it has no source
        // either.
        if (user_ && haveUserPath) user_->Load(userPath, userSource);
    }
    if (replacementSource != nullptr) {
        replacement_.reset(CreateHandler());
        if (replacement_ && haveUserPath) replacement_->Load(userPath, replacementSource);
    }
    return 1;
}

// Merges by three cases: replacement items, if any, stand alone; otherwise user items replace base
// items of the same id and the rest are inserted; otherwise the base items pass through. Base 1,
// 2, 3 with user 2, 9 and insertion point 3 gives 1, the user's 2, 9, 3.
int CModelInfo::LoadItems(DWORD fid, std::vector<CCoreItemInfo*>& out, LONG insertPoint) {
    std::vector<CCoreItemInfo*> baseItems, userItems, replItems;
    // The four guards free whatever is still in the vectors on an early return or exception. Each
    // hand-over below therefore has to clear or null the source list, or an item would have two
    // owners.
    HeldItems heldBase(baseItems), heldUser(userItems), heldRepl(replItems), heldOut(out);
    if (!base_ || !base_->LoadItems(fid, baseItems)) {
        // A function that only the user documents know has no base items.
        if (!(base_ && !base_->HasFunctionNode(fid))) return 0;
    }
    if (user_) user_->LoadItems(fid, userItems);
    if (replacement_) replacement_->LoadItems(fid, replItems);

    if (!userItems.empty() && replItems.empty()) {
        for (CCoreItemInfo*& b : baseItems) {
            LONG bid = 0;
            int hasId = b->GetId(&bid);
            auto u = std::find_if(userItems.begin(), userItems.end(), [&](CCoreItemInfo* ui) {
                LONG uid = 0;
                // An item without an id matches nothing: a base item stays in its place, and a
                // user item is among those inserted afterwards.
                return hasId && ui->GetId(&uid) && uid == bid;
            });
            if (u != userItems.end()) {
                out.push_back(*u);
                // Erasing the matched item keeps it out of the final insertion and away from the
                // guard, as the output now owns it.
                userItems.erase(u);
                delete b;
            } else {
                out.push_back(b);
            }
            b = nullptr;  // handed on or freed
        }
        // The remaining user items go before the item named by the insertion point, or at the end
        // when that is -1 or names no item in the output.
        auto pos = out.end();
        if (insertPoint != -1) {
            pos = std::find_if(out.begin(), out.end(), [&](CCoreItemInfo* i) {
                LONG id = 0;
                return i->GetId(&id) && id == insertPoint;
            });
        }
        out.insert(pos, userItems.begin(), userItems.end());
        userItems.clear();
        // Ownership passes to the caller only here, after the last step that can throw.
        heldOut.Keep();
        return 1;
    }
    for (CCoreItemInfo* u : userItems) delete u;
    userItems.clear();
    if (!replItems.empty()) {
        for (CCoreItemInfo* b : baseItems) delete b;
        baseItems.clear();
        out.insert(out.end(), replItems.begin(), replItems.end());
        replItems.clear();
    } else {
        out.insert(out.end(), baseItems.begin(), baseItems.end());
        baseItems.clear();
    }
    heldOut.Keep();
    return 1;
}

}  // namespace UICore
