// PTProvider::CPTXmlHandler: PrintSchema documents through the DOM.
#include "ui/printticket/ptxmlhandler.h"

#include <cstdint>
#include <string>

namespace PTProvider {

using zv::xml::DOMNodeType;
using zv::xml::NamedNodeMap;

namespace {

// A result that is not a failure where a value was needed becomes E_FAIL.
HRESULT AsXmlFailure(HRESULT hr) { return FAILED(hr) ? hr : E_FAIL; }

// The digits and the minus sign are plain ASCII, so widening each char on its own gives the right
// UTF-16 text: -12 becomes u"-12".
std::u16string Decimal(LONG n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

// The place of one of the namespace table's URIs (by its text's address,
// which never changes), or -1.
int KnownUri(const WCHAR* uri) {
    // Addresses are compared, not characters. A URI with the same text at another address gives
    // -1, which QualifiedName answers by making the name afresh instead of taking a kept one.
    for (int i = 0; i < kNamespaceCount; ++i)
        if (uri == kNamespaceTable[i].uri) return i;
    return -1;
}

// The namespace table's URIs as texts, made once; null for any other URI.
// Destroyed with the module's other statics: the module is unloaded only
// when no object of it is left, and a text held by the heap beyond the
// unload would be lost with the module's pointer to it.
const std::u16string* KnownUriText(const WCHAR* uri) {
    // The initialiser names five entries by hand and has to grow with kNamespaceCount: a larger
    // count would still compile and leave the added texts empty.
    static const std::array<std::u16string, kNamespaceCount> texts{
        kNamespaceTable[0].uri, kNamespaceTable[1].uri, kNamespaceTable[2].uri, kNamespaceTable[3].uri,
        kNamespaceTable[4].uri};
    const int known = KnownUri(uri);
    return known < 0 ? nullptr : &texts[size_t(known)];
}

// The name attribute's name as text, made once.
const std::u16string& NameAttribute() {
    static const std::u16string text(u"name");
    return text;
}

}  // namespace

// Works on the magnitude in 64 bits and applies the sign at the end. *out is written only when the
// result is true, so a refused number leaves the caller's value as it was.
bool ParseDecimal32(const std::u16string& text, LONG* out) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int64_t v = 0;
    // The negative side reaches one further: "-2147483648" is accepted, while "2147483648" is
    // refused because its limit is 2147483647.
    const int64_t limit = negative ? int64_t(1) << 31 : (int64_t(1) << 31) - 1;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        v = v * 10 + (text[i] - u'0');
        // Checked after each digit, so v is at most the limit before the next multiplication and
        // cannot overflow 64 bits however long the text is. For "2147483648", v is 214748364 after
        // nine digits, then 2147483648, which is above the limit.
        if (v > limit) return false;
    }
    *out = static_cast<LONG>(negative ? -v : v);
    // Whatever follows the digits is ignored: "12abc" gives 12, and an empty text or "abc" gives
    // 0, also with true.
    return true;
}

// Only the pointer is kept, so the table must live as long as the handler uses it. It has to be
// set before SetDocument or RegisterNamespaces, which end in E_FAIL without a table.
bool CPTXmlHandler::SetNamespaceTable(const NamespaceEntry* table, int count) {
    if (table_ != nullptr || count_ != 0) return false;
    table_ = table;
    count_ = count;
    return true;
}

// Drops the document and its root only. The namespace manager and the names made with it stay
// until ResetNamespaces.
void CPTXmlHandler::Release() {
    root_ = Element();
    document_ = Document();
}

// ---- Documents and namespaces --------------------------------------------------------

HRESULT CPTXmlHandler::CreateDocument(Document* out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = Document();
    Document d = Document::Create();
    if (!d) return E_FAIL;
    // Set before the document is handed out, so that a caller who loads into it gets a synchronous
    // load with no validation and no fetching of external parts.
    d.put_async(VARIANT_FALSE);
    d.put_validateOnParse(VARIANT_FALSE);
    d.put_resolveExternals(VARIANT_FALSE);
    Node pi;
    // A success code other than S_OK, or S_OK without a node, counts as failure too: the
    // declaration must be there before the document is given out.
    if (d.createProcessingInstruction(u"xml", u"version=\"1.0\" encoding=\"UTF-8\"", &pi) != S_OK || !pi)
        return E_FAIL;
    if (FAILED(d.appendChild(pi))) return E_FAIL;
    *out = d;
    return S_OK;
}

HRESULT CPTXmlHandler::SetDocument(const Document& document) {
    if (!document) return E_INVALIDARG;
    // The old document, its manager and its qualified names go first, so a failure to read the new
    // root leaves the handler empty and not half on the old document.
    Release();
    ResetNamespaces(false);
    document_ = document;
    Element root;
    HRESULT hr = document_.get_documentElement(&root);
    // A document without a root element is refused here, even when the DOM reports that as a mere
    // S_FALSE. One fresh from CreateDocument therefore needs its root before it can be set.
    if (hr != S_OK || !root) {
        Release();
        return AsXmlFailure(hr);
    }
    root_ = root;
    // S_FALSE, a root without attributes, passes this test. No manager exists then, and
    // DeclareNamespaces makes one.
    hr = CollectNamespaces();
    if (FAILED(hr)) {
        Release();
        return hr;
    }
    return DeclareNamespaces();
}

HRESULT CPTXmlHandler::CollectNamespaces() {
    if (!root_) return E_FAIL;
    NamedNodeMap map;
    HRESULT hr = root_.get_attributes(&map);
    if (FAILED(hr)) return hr;
    if (!map) return E_FAIL;
    LONG length = 0;
    hr = map.get_length(&length);
    if (FAILED(hr)) return hr;
    if (length == 0) return S_FALSE;
    // The manager is replaced only once there are attributes to read, so the early returns above
    // leave the present one alone.
    ResetNamespaces(true);
    for (LONG i = 0; i < length; ++i) {
        Node attr;
        if (map.get_item(i, &attr) != S_OK || !attr) continue;
        // A declaration such as xmlns:psf="..." has the prefix xmlns and the base name psf. A
        // default declaration, xmlns="...", has no such prefix and is passed over: the names made
        // here are always written as prefix:local.
        if (attr.prefix() != u"xmlns") continue;
        std::u16string value;
        attr.get_nodeValue(&value);
        // The declared state tells DeclareNamespace that the root already carries this binding, so
        // it writes no second attribute for the URI.
        hr = nsmgr_->AddNamespace(attr.baseName().c_str(), value.c_str(), kNamespaceDeclared);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Records the table's prefixes in the manager without touching a document, which is enough to
// qualify names. The entries are only marked known, so a later DeclareNamespaces still writes them
// to the root.
HRESULT CPTXmlHandler::RegisterNamespaces() {
    if (table_ == nullptr) return E_FAIL;
    // An existing manager is kept, so that prefixes collected from a document are not lost.
    if (!nsmgr_) ResetNamespaces(true);
    for (int i = 0; i < count_; ++i) {
        HRESULT hr = nsmgr_->AddNamespace(table_[i].prefix, table_[i].uri, kNamespaceKnown);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT CPTXmlHandler::DeclareNamespaces() {
    if (table_ == nullptr || !root_) return E_FAIL;
    // Needed after SetDocument with a root that has no attributes: CollectNamespaces returned
    // before making a manager, and DeclareNamespace fails without one.
    if (!nsmgr_) ResetNamespaces(true);
    for (int i = 0; i < count_; ++i) {
        HRESULT hr = DeclareNamespace(table_[i].prefix, table_[i].uri);
        // A namespace left undeclared would make every name written with its
        // prefix unresolvable: the failure is the answer.
        if (hr != S_OK) return AsXmlFailure(hr);
    }
    return S_OK;
}

// Ends in one of three ways: a URI the root already declares needs nothing, one that is only known
// is written with its recorded prefix, and a new one is recorded first and then written.
HRESULT CPTXmlHandler::DeclareNamespace(const WCHAR* prefix, const WCHAR* uri) {
    if (prefix == nullptr || uri == nullptr) return E_INVALIDARG;
    if (!nsmgr_ || !document_ || !root_) return E_FAIL;
    std::u16string known;
    LONG state = 0;
    HRESULT hr = nsmgr_->GetPrefixForUri(uri, &known, &state);
    if (FAILED(hr)) return hr;
    std::u16string use;
    if (hr == S_OK) {
        if (state != kNamespaceKnown) return S_OK;  // declared already (or a state of no concern)
        // The recorded prefix wins over the one asked for, because names may have been qualified
        // with it already.
        use = known;
    } else {
        // The root may bind the wanted prefix to another namespace: that
        // binding is the document's own and is never rebound, the namespace
        // gets a free prefix instead.
        use = prefix;
        std::u16string bound;
        // Both the manager and the root's own attributes must be free of the prefix. The number is
        // added to the wanted prefix each time, not to the last try: with psk and psk1 taken, the
        // result is psk2.
        for (int n = 1; nsmgr_->HasPrefix(use) || root_.getAttribute(u"xmlns:" + use, &bound) == S_OK; ++n)
            use = prefix + Decimal(n);
        // Recorded as known at first and marked declared only after the attribute stands on the
        // root. If a step between fails, a later call finds the URI still undeclared and can write
        // it.
        hr = nsmgr_->AddNamespace(use.c_str(), uri, kNamespaceKnown);
        if (FAILED(hr)) return hr;
    }
    Node attr;
    hr = document_.createNode(zv::xml::NODE_ATTRIBUTE, u"xmlns:" + use, u"", &attr);
    if (hr != S_OK || !attr) return AsXmlFailure(hr);
    hr = attr.put_nodeValue(uri);
    if (hr != S_OK) return AsXmlFailure(hr);
    hr = root_.setAttributeNode(attr);
    if (hr != S_OK) return AsXmlFailure(hr);
    hr = nsmgr_->MarkDeclared(use.c_str(), uri);
    return hr == S_OK ? S_OK : AsXmlFailure(hr);
}

// Joins the manager's prefix for the URI and the local name: Feature with the prefix psf gives
// psf:Feature. *out is left alone on failure.
HRESULT CPTXmlHandler::MakeQualifiedName(const WCHAR* local, const WCHAR* uri, std::u16string* out) {
    if (local == nullptr || uri == nullptr || out == nullptr) return E_INVALIDARG;
    if (!nsmgr_) return E_FAIL;
    std::u16string prefix;
    HRESULT hr = nsmgr_->GetPrefixForUri(uri, &prefix);
    // A URI without a prefix becomes a failure here even if the manager answers with a success
    // code, so callers that test only FAILED do not go on with an empty name.
    if (hr != S_OK) return AsXmlFailure(hr);
    *out = prefix + u":" + local;
    return S_OK;
}

void CPTXmlHandler::ResetNamespaces(bool make) {
    // The recent entries point into the maps of qualified_, so they must never outlive the
    // clearing of those maps. Both hold prefixes of the old manager and have to go with it.
    recent_.fill(Recent{});
    for (auto& names : qualified_) names.clear();
    nsmgr_.reset();
    if (make) nsmgr_ = std::make_unique<CXmlNamespaceManager>();
}

HRESULT CPTXmlHandler::QualifiedName(const WCHAR* local, const WCHAR* uri, std::u16string* buffer,
                                     const std::u16string** out) {
    // Looks in three places, cheapest first: the slot for the text's address, the map of the
    // namespace, then MakeQualifiedName. For a table URI, *out points into the map and stays good
    // until ResetNamespaces; for another URI it points at the caller's buffer and lives only as
    // long as that.
    if (local == nullptr || uri == nullptr) return E_INVALIDARG;
    if (!nsmgr_) return E_FAIL;
    const int known = KnownUri(uri);
    if (known < 0) {
        HRESULT hr = MakeQualifiedName(local, uri, buffer);
        *out = buffer;
        return hr;
    }
    // The slot comes from the address in characters plus the URI's index, so one literal used with
    // two namespaces gets two slots. With 2-byte characters, address 4096 and index 2 give (2048 +
    // 2) % 64 = 2. A collision merely overwrites the slot; the map still holds the name.
    Recent& recent = recent_[(reinterpret_cast<uintptr_t>(local) / sizeof(WCHAR) + size_t(known)) % recent_.size()];
    if (recent.text == local && recent.uri == known) {
        // The same text still? (its characters and its end)
        const std::u16string& kept = *recent.local;
        // An equal address does not prove an equal text, since a buffer may have been refilled.
        // The loop stops at the first difference and so never reads past the end of local: with
        // "Option" kept and "Opt" now there, it stops at index 3 and the map is asked.
        size_t i = 0;
        while (i < kept.size() && local[i] == kept[i]) ++i;
        if (i == kept.size() && local[i] == 0) {
            *out = recent.name;
            return S_OK;
        }
    }
    auto& names = qualified_[size_t(known)];
    const std::u16string_view key(local);
    // The map's std::less<> lets it be searched with the view, so no string is built for a name
    // that is already there.
    auto it = names.find(key);
    if (it == names.end()) {
        std::u16string name;
        HRESULT hr = MakeQualifiedName(local, uri, &name);
        // A failed name is not kept, so the same call can succeed once the namespace has been
        // added to the manager.
        if (hr != S_OK) return hr;
        it = names.emplace(std::u16string(key), std::move(name)).first;
    }
    // Pointers to the key and the value are kept, which works because std::map does not move its
    // entries when others are added. A container that moves its elements would leave these
    // dangling.
    recent = Recent{local, known, &it->first, &it->second};
    *out = &it->second;
    return S_OK;
}

HRESULT CPTXmlHandler::SplitQualifiedName(const WCHAR* name, std::u16string* prefix, std::u16string* local) {
    if (name == nullptr || prefix == nullptr || local == nullptr) return E_INVALIDARG;
    // Copied before anything is written, so name may point into *prefix or *local.
    std::u16string n = name;
    // Split at the first colon: "psk:PageMediaSize" gives psk and PageMediaSize, "a:b:c" gives a
    // and b:c. Without a colon the whole text is the local name and the prefix is empty.
    size_t colon = n.find(u':');
    if (colon == std::u16string::npos) {
        prefix->clear();
        *local = n;
    } else {
        *prefix = n.substr(0, colon);
        *local = n.substr(colon + 1);
    }
    return S_OK;
}

// ---- DOM operations --------------------------------------------------------------------

HRESULT CPTXmlHandler::CreateFrameworkElement(const Document* document, const WCHAR* local, Element* out) {
    // The element is made but attached to nothing; the caller appends it. Its prefix comes from
    // this handler's manager even when the document passed in is another one.
    if (local == nullptr || out == nullptr) return E_INVALIDARG;
    *out = Element();
    Document d = Doc(document);
    if (!d) return E_FAIL;
    std::u16string name;
    HRESULT hr = MakeQualifiedName(local, kPsfUri, &name);
    if (FAILED(hr)) return hr;
    Node el;
    hr = d.createNode(zv::xml::NODE_ELEMENT, name, kPsfUri, &el);
    if (hr != S_OK || !el) return AsXmlFailure(hr);
    *out = el;
    return S_OK;
}

HRESULT CPTXmlHandler::AppendFrameworkElement(const Node& parent, const WCHAR* local, Element* out) {
    if (!parent || local == nullptr || out == nullptr) return E_INVALIDARG;
    *out = Element();
    // The DOM call in AppendFramework goes through document_, and that method checks nothing
    // itself, so the arguments and the document are checked here.
    if (!document_) return E_FAIL;
    return AppendFramework(parent, local, out);
}

HRESULT CPTXmlHandler::AppendFramework(const Node& parent, const WCHAR* local, Element* out) {
    std::u16string buffer;
    const std::u16string* name = nullptr;
    HRESULT hr = QualifiedName(local, kPsfUri, &buffer, &name);
    if (FAILED(hr)) return hr;
    Node el;
    // KnownUriText gives null for an address outside the namespace table and is not tested here,
    // so kPsfUri must remain one of the table's own pointers.
    hr = document_.appendNewElement(parent, *name, *KnownUriText(kPsfUri), &el);
    if (hr != S_OK || !el) return AsXmlFailure(hr);
    *out = el;
    return S_OK;
}

HRESULT CPTXmlHandler::CreatePrintCapabilitiesRoot(const Document* document, Element* out) {
    if (out == nullptr) return E_INVALIDARG;
    Document d = Doc(document);
    if (!d) return E_FAIL;
    Element el;
    // Qualifying the name needs a manager, so RegisterNamespaces or SetDocument must have run
    // before.
    HRESULT hr = CreateFrameworkElement(&d, u"PrintCapabilities", &el);
    // Appended to the document itself, which makes it the root element. The handler's root_ is not
    // changed: SetDocument has to follow before the readers work on the new root.
    if (hr == S_OK) hr = d.appendChild(el);
    if (hr != S_OK) {
        *out = Element();
        return AsXmlFailure(hr);
    }
    *out = el;
    return S_OK;
}

HRESULT CPTXmlHandler::AppendChild(const Node& parent, const Node& child) {
    if (!parent || !child) return E_INVALIDARG;
    // The copy is a second handle on the same DOM node, so the change reaches the caller's parent.
    Node p = parent;
    return p.appendChild(child);
}

HRESULT CPTXmlHandler::RemoveChild(const Node& parent, const Node& child) {
    if (!parent || !child) return E_INVALIDARG;
    Node p = parent;
    return p.removeChild(child);
}

HRESULT CPTXmlHandler::ReplaceChild(const Node& parent, const Node& newChild, const Node& oldChild) {
    if (!parent || !newChild || !oldChild) return E_INVALIDARG;
    Node p = parent;
    // Every result but S_OK becomes E_FAIL here, whereas AppendChild and RemoveChild pass the
    // DOM's result through.
    return p.replaceChild(newChild, oldChild) == S_OK ? S_OK : E_FAIL;
}

HRESULT CPTXmlHandler::SetAttribute(const Element& element, const WCHAR* name, const WCHAR* ns, const WCHAR* value) {
    if (!element || name == nullptr || value == nullptr) return E_INVALIDARG;
    if (!document_ || !nsmgr_) return E_FAIL;
    std::u16string buffer;
    // Points at the local buffer for a plain name. With a namespace, QualifiedName may point it at
    // a kept name instead, which saves a copy.
    const std::u16string* qname = &buffer;
    if (ns == nullptr) {
        buffer = name;
    } else {
        HRESULT hr = QualifiedName(name, ns, &buffer, &qname);
        if (FAILED(hr)) return hr;
    }
    return SetAttributeText(element, *qname, ns, value);
}

HRESULT CPTXmlHandler::SetAttributeText(const Element& element, const std::u16string& qname, const WCHAR* ns,
                                        const std::u16string& value, bool ours) {
    HRESULT hr = S_OK;
    Document owner;
    // ours skips the owner lookup and may be true only for an element just made in document_.
    // Otherwise the owner decides between setting in place and attaching a separate attribute
    // node.
    if (ours || (element.get_ownerDocument(&owner) == S_OK && owner == document_)) {
        // An attribute on an element of this document is set in place: the
        // same attribute, at the same place and with the same namespace, as
        // one made and then set, without making a node for it.
        Node el = element;
        // Null here means either no namespace or a URI outside the table, so the calls below test
        // ns first and hand the raw URI on in the second case.
        const std::u16string* uri = ns == nullptr ? nullptr : KnownUriText(ns);
        hr = ns == nullptr ? el.setAttribute(qname, value)
             : uri != nullptr ? el.setAttributeNS(qname, *uri, value)
                              : el.setAttributeNS(qname, ns, value);
        return hr == S_OK ? S_OK : AsXmlFailure(hr);
    }
    Node attr;
    hr = document_.createNode(zv::xml::NODE_ATTRIBUTE, qname, ns != nullptr ? ns : u"", &attr);
    if (hr != S_OK || !attr) return AsXmlFailure(hr);
    hr = attr.put_nodeValue(value);
    if (hr != S_OK) return AsXmlFailure(hr);
    Node el = element;
    hr = el.setAttributeNode(attr);
    return hr == S_OK ? S_OK : AsXmlFailure(hr);
}

HRESULT CPTXmlHandler::GetAttribute(const Node& node, const WCHAR* name, const WCHAR* ns, std::u16string* out) {
    if (!node || name == nullptr || out == nullptr) return E_INVALIDARG;
    // Text and comment nodes have no attributes. They count as "not found" and not as an error, so
    // a walk over mixed nodes can go on.
    if (node.nodeType() != zv::xml::NODE_ELEMENT) return S_FALSE;
    std::u16string qname = name;
    if (ns != nullptr) {
        HRESULT hr = MakeQualifiedName(name, ns, &qname);
        if (FAILED(hr)) return hr;
    }
    Node attr;
    HRESULT hr = node.getAttributeNode(qname, &attr);
    if (FAILED(hr)) return hr;
    if (hr != S_OK || !attr) return S_FALSE;
    // An attribute that is present but empty still gives S_OK, with an empty text. When the
    // attribute is missing, *out keeps its old value.
    std::u16string value;
    attr.get_nodeValue(&value);
    *out = value;
    return S_OK;
}

HRESULT CPTXmlHandler::MatchAttribute(const Node& node, const WCHAR* name, const WCHAR* ns, const WCHAR* expected,
                                      const WCHAR* valueNs) {
    if (!node || name == nullptr) return E_INVALIDARG;
    std::u16string value;
    // No expected value means the attribute must be absent: S_OK when it is missing, S_FALSE when
    // it is there.
    if (expected == nullptr) {
        // Without this test, GetAttribute's S_FALSE for a node that is no element would be turned
        // into a match below.
        if (node.nodeType() != zv::xml::NODE_ELEMENT) return S_FALSE;
        HRESULT hr = GetAttribute(node, name, ns, &value);
        if (FAILED(hr)) return hr;
        return hr == S_OK ? S_FALSE : S_OK;
    }
    HRESULT hr = GetAttribute(node, name, ns, &value);
    if (hr != S_OK) return hr;
    std::u16string want = expected;
    if (valueNs != nullptr) {
        // An attribute value may itself be a prefixed name. With the prefix xsd, "integer" is
        // compared as the text "xsd:integer".
        hr = MakeQualifiedName(expected, valueNs, &want);
        if (FAILED(hr)) return hr;
    }
    return value == want ? S_OK : S_FALSE;
}

HRESULT CPTXmlHandler::GetText(const Node& node, std::u16string* out) {
    if (!node || out == nullptr) return E_INVALIDARG;
    std::u16string text;
    HRESULT hr = node.get_text(&text);
    if (FAILED(hr)) return hr;
    // An empty text counts as not found here, unlike in GetValueText, which returns it with S_OK.
    if (hr != S_OK || text.empty()) return S_FALSE;
    *out = text;
    return S_OK;
}

HRESULT CPTXmlHandler::AppendQNameText(const Element& element, const WCHAR* text, const WCHAR* ns) {
    if (!element || text == nullptr) return E_INVALIDARG;
    if (!document_) return E_FAIL;
    std::u16string buffer;
    const std::u16string* t = &buffer;
    // With a namespace the text is written as a prefixed name such as psk:Portrait; with a null ns
    // it is written as it stands.
    if (ns != nullptr && nsmgr_) {
        HRESULT hr = QualifiedName(text, ns, &buffer, &t);
        if (hr != S_OK) return AsXmlFailure(hr);
    } else {
        buffer = text;
    }
    HRESULT hr = document_.appendNewText(element, *t);
    return hr == S_OK ? S_OK : AsXmlFailure(hr);
}

HRESULT CPTXmlHandler::GetElementsByTagName(const Node& element, const WCHAR* local, NodeList* out) {
    if (!element || local == nullptr || out == nullptr) return E_INVALIDARG;
    std::u16string name;
    HRESULT hr = MakeQualifiedName(local, kPsfUri, &name);
    if (FAILED(hr)) return hr;
    NodeList list;
    // The search is by the prefixed name and takes in descendants at every depth, not just
    // children.
    hr = element.getElementsByTagName(name, &list);
    if (hr != S_OK || !list) return AsXmlFailure(hr);
    *out = list;
    return S_OK;
}

// ---- Builders ---------------------------------------------------------------------------

HRESULT CPTXmlHandler::CreateNamedElement(const WCHAR* tag, const WCHAR* name, const WCHAR* nameNs, Element* out,
                                          const Node& parent, bool append) {
    if (tag == nullptr || out == nullptr || (append && !parent)) return E_INVALIDARG;
    // An element that is appended is made in place, then named: the
    // document is the one of making, naming and appending it.
    Element el;
    // parent is used only when appending. The other way leaves the element unattached, for the
    // caller to place.
    HRESULT hr = append ? AppendFrameworkElement(parent, tag, &el) : CreateFrameworkElement(nullptr, tag, &el);
    if (hr == S_OK && name != nullptr) {
        std::u16string buffer;
        const std::u16string* value = &buffer;
        if (nameNs != nullptr) {
            hr = QualifiedName(name, nameNs, &buffer, &value);
        } else {
            buffer = name;
        }
        // The name attribute has no namespace of its own; only its value is qualified. append
        // doubles as ours, since an appended element was made in document_ a moment ago.
        if (hr == S_OK) hr = SetAttributeText(el, NameAttribute(), nullptr, *value, append);
        // The element is already in the tree, so it is taken out again rather than left there
        // without its name. The removal's result is dropped, so that hr still tells the first
        // failure.
        if (hr != S_OK && append) RemoveChild(parent, el);
    }
    if (hr != S_OK) {
        *out = Element();
        return AsXmlFailure(hr);
    }
    *out = el;
    return S_OK;
}

HRESULT CPTXmlHandler::CreateProperty(const Node& parent, const WCHAR* name, const WCHAR* nameNs, Element* out) {
    return CreateNamedElement(u"Property", name, nameNs, out, parent, true);
}

HRESULT CPTXmlHandler::CreateOption(const Node& parent, const WCHAR* name, const WCHAR* nameNs, Element* out) {
    return CreateNamedElement(u"Option", name, nameNs, out, parent, true);
}

// The name is always taken from the kPskUri namespace. A null name gives an element without a name
// attribute, as CreateNamedElement then skips the naming.
HRESULT CPTXmlHandler::CreateScoredProperty(const Node& parent, const WCHAR* name, Element* out) {
    return CreateNamedElement(u"ScoredProperty", name, kPskUri, out, parent, true);
}

HRESULT CPTXmlHandler::CreateValue(const Node& parent, const WCHAR* type, Element* out) {
    if (!parent || out == nullptr) return E_INVALIDARG;
    Element el;
    HRESULT hr = AppendFrameworkElement(parent, u"Value", &el);
    if (hr == S_OK && type != nullptr) {
        std::u16string typeBuffer, attrBuffer;
        const std::u16string *typeName = nullptr, *attrName = nullptr;
        // Both sides of the attribute need a prefix from the manager: with xsi and xsd, the type
        // "integer" is written as xsi:type="xsd:integer". A null type leaves the Value without the
        // attribute.
        hr = QualifiedName(type, kXsdUri, &typeBuffer, &typeName);
        if (hr == S_OK) hr = QualifiedName(u"type", kXsiUri, &attrBuffer, &attrName);
        if (hr == S_OK) hr = SetAttributeText(el, *attrName, kXsiUri, *typeName, true);
        // As in CreateNamedElement, a Value whose type could not be written is taken out of the
        // parent again.
        if (hr != S_OK) RemoveChild(parent, el);
    }
    if (hr != S_OK) {
        *out = Element();
        return AsXmlFailure(hr);
    }
    *out = el;
    return S_OK;
}

HRESULT CPTXmlHandler::AddValue(const Node& parent, const WCHAR* text, const WCHAR* textNs, const WCHAR* type) {
    // A null text is refused before the Value is made, so the parent gains no empty element from
    // it.
    if (!parent || text == nullptr) return E_INVALIDARG;
    Element value;
    HRESULT hr = CreateValue(parent, type, &value);
    if (hr != S_OK) return AsXmlFailure(hr);
    return AppendQNameText(value, text, textNs);
}

HRESULT CPTXmlHandler::AddIntegerValue(const Node& parent, LONG number) {
    // The temporary string lives until the call returns, so its c_str() is good throughout. The
    // type "integer" is the one GetIntegerValue looks for.
    return AddValue(parent, Decimal(number).c_str(), nullptr, u"integer");
}

HRESULT CPTXmlHandler::AddDisplayName(const Node& parent, const WCHAR* text) {
    if (!nsmgr_) return E_FAIL;
    Element property;
    HRESULT hr = CreateProperty(parent, u"DisplayName", kPskUri, &property);
    if (FAILED(hr)) return hr;
    if (hr != S_OK) return E_FAIL;
    // Adds the text as a string Value inside the new property. Failures of this step are all
    // reported as E_FAIL, while a failing CreateProperty keeps its own code.
    return AddValue(property, text, nullptr, u"string") == S_OK ? S_OK : E_FAIL;
}

HRESULT CPTXmlHandler::AddDisplayUIHide(const Node& parent) {
    if (!nsmgr_) return E_FAIL;
    Element property;
    HRESULT hr = CreateProperty(parent, u"DisplayUI", kPskUri, &property);
    if (FAILED(hr)) return hr;
    if (hr != S_OK) return E_FAIL;
    // Hide is written without a prefix, as plain string content.
    return AddValue(property, u"Hide", nullptr, u"string") == S_OK ? S_OK : E_FAIL;
}

HRESULT CPTXmlHandler::AddParameterRef(const Node& parent, const WCHAR* name) {
    Element el;
    // The new element is not handed back; callers learn only whether it was added.
    return CreateNamedElement(u"ParameterRef", name, kPskUri, &el, parent, true);
}

HRESULT CPTXmlHandler::GetSelectionTypeName(LONG type, QName* out) {
    // A null out gives E_FAIL here, not the E_INVALIDARG used by the other methods. The pair holds
    // the bare local name and the URI, so it still has to be qualified before it is written.
    if (out == nullptr) return E_FAIL;
    if (type == 1) *out = {u"PickOne", kPskUri};
    else if (type == 2) *out = {u"PickMany", kPskUri};
    else return E_FAIL;
    return S_OK;
}

// ---- Readers ------------------------------------------------------------------------------

HRESULT CPTXmlHandler::FindNamedElement(const Node& parent, const WCHAR* tag, const WCHAR* name, const WCHAR* nameNs,
                                        Element* out) {
    if (tag == nullptr || out == nullptr) return E_INVALIDARG;
    Node from = parent ? parent : Node(root_);
    if (!from) return E_FAIL;
    NodeList list;
    HRESULT hr = GetElementsByTagName(from, tag, &list);
    if (FAILED(hr)) return hr;
    if (list.length() == 0) return S_FALSE;
    list.reset();
    // The name wanted, qualified once at the first element with a name (as
    // MatchAttribute qualifies it for each element).
    std::u16string want;
    // S_FALSE can serve as "not yet" because MakeQualifiedName returns only S_OK or a failure. As
    // the name is made late, a namespace without a prefix is an error only if some element of this
    // tag has a name; otherwise the search ends in S_FALSE.
    HRESULT qualified = S_FALSE;  // not yet
    for (;;) {
        Node node;
        hr = list.nextNode(&node);
        if (FAILED(hr)) return hr;
        if (hr != S_OK || !node) return S_FALSE;  // the end of the list
        if (name == nullptr) {
            // Without a name to look for, the first element of the tag that has no name attribute
            // is the one found.
            hr = MatchAttribute(node, u"name", nullptr, name, nameNs);
        } else {
            std::u16string value;
            hr = GetAttribute(node, u"name", nullptr, &value);
            if (hr == S_OK) {
                if (qualified == S_FALSE) {
                    want = name;
                    qualified = nameNs != nullptr ? MakeQualifiedName(name, nameNs, &want) : S_OK;
                }
                if (FAILED(qualified)) return qualified;
                hr = value == want ? S_OK : S_FALSE;
            }
        }
        if (hr == S_OK) {
            *out = node;
            return S_OK;
        }
        // S_FALSE means this element does not match and the loop goes on to the next; a real
        // failure ends the search.
        if (hr != S_FALSE) return hr;
    }
}

HRESULT CPTXmlHandler::FindParameterInit(const WCHAR* name, const WCHAR* nameNs, Element* out) {
    return FindNamedElement(root_, u"ParameterInit", name, nameNs, out);
}

HRESULT CPTXmlHandler::FindScoredProperty(const Node& parent, const WCHAR* name, Element* out) {
    return FindNamedElement(parent, u"ScoredProperty", name, kPskUri, out);
}

HRESULT CPTXmlHandler::GetNamedDescendant(const Node& element, const WCHAR* tag, std::u16string* local,
                                          std::u16string* ns) {
    if (!element || tag == nullptr || local == nullptr || ns == nullptr) return E_INVALIDARG;
    NodeList list;
    HRESULT hr = GetElementsByTagName(element, tag, &list);
    if (FAILED(hr)) return hr;
    // S_FALSE says there is no such element at all. The E_FAIL after the loop says there are some,
    // but none with a usable name.
    if (list.length() == 0) return S_FALSE;
    for (LONG i = 0; i < list.length(); ++i) {
        std::u16string name;
        if (GetAttribute(list.item(i), u"name", nullptr, &name) != S_OK || name.empty()) continue;
        std::u16string prefix, part;
        SplitQualifiedName(name.c_str(), &prefix, &part);
        if (!nsmgr_) return E_FAIL;
        std::u16string uri;
        // The first named element decides: if its prefix cannot be resolved the call fails and
        // later elements are not tried.
        if (nsmgr_->GetUriForPrefix(prefix.c_str(), &uri) != S_OK) return E_FAIL;
        *local = part;
        *ns = uri;
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CPTXmlHandler::GetValueText(const Node& element, std::u16string* out, const WCHAR* type) {
    if (!element || out == nullptr) return E_INVALIDARG;
    NodeList list;
    HRESULT hr = GetElementsByTagName(element, u"Value", &list);
    if (FAILED(hr)) return hr;
    if (list.length() == 0) return S_FALSE;
    for (LONG i = 0; i < list.length(); ++i) {
        Node node = list.item(i);
        if (type != nullptr) {
            hr = MatchAttribute(node, u"type", kXsiUri, type, kXsdUri);
            // A Value of another type, or of none, is passed over. If no Value fits, the result is
            // E_FAIL, while S_FALSE is kept for an element without any Value.
            if (hr == S_FALSE) continue;
            if (hr != S_OK) return hr;
        }
        std::u16string text;
        node.get_text(&text);
        *out = text;
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CPTXmlHandler::GetIntegerValue(const Node& element, LONG* out) {
    std::u16string text;
    HRESULT hr = GetValueText(element, &text, u"integer");
    if (hr != S_OK) return hr;
    if (out == nullptr) return E_INVALIDARG;
    LONG v = 0;
    // ParseDecimal32 stops at the first other character, so "12.5" reads as 12 and an empty Value
    // as 0, both with S_OK.
    if (!ParseDecimal32(text, &v)) return E_FAIL;  // never wrapped
    *out = v;
    return S_OK;
}

HRESULT CPTXmlHandler::CollectChildKeywords(const WCHAR* tag, std::vector<QName>* list) {
    if (tag == nullptr || list == nullptr) return E_INVALIDARG;
    if (!root_) return E_FAIL;
    Node child;
    HRESULT hr = root_.get_firstChild(&child);
    if (FAILED(hr)) return hr;
    // Walks the siblings instead of using GetElementsByTagName, which would also bring in elements
    // nested deeper, such as a Feature inside a Feature.
    for (; child; ) {
        if (child.nodeType() == zv::xml::NODE_ELEMENT && child.baseName() == tag) {
            std::u16string name;
            hr = GetAttribute(child, u"name", nullptr, &name);
            if (FAILED(hr)) return hr;
            if (hr == S_OK) {
                std::u16string prefix, local, uri;
                if (SplitQualifiedName(name.c_str(), &prefix, &local) != S_OK) return E_FAIL;
                // The list is added to, never cleared. A name whose prefix cannot be resolved is
                // left out without failing the call, unlike in GetNamedDescendant.
                if (nsmgr_ && nsmgr_->GetUriForPrefix(prefix.c_str(), &uri) == S_OK) list->emplace_back(local, uri);
            }
        }
        Node next;
        hr = child.get_nextSibling(&next);
        if (FAILED(hr)) return hr;
        child = next;
    }
    return S_OK;
}

}  // namespace PTProvider
