// PTProvider::CXmlHandlerBase and PTProvider::CPTXmlHandler: one PrintTicket
// or PrintCapabilities document, its root element and the namespace manager
// of its prefixes, with the builders and readers of PrintSchema elements
// (Feature, Option, Property, ScoredProperty, ParameterDef, ParameterInit,
// ParameterRef, Value).  Every name written or searched for is made from the
// prefix that the namespace manager knows for the namespace, so documents
// that use other prefixes for the same namespaces read the same.
//
// Results: S_OK, S_FALSE (not found, no match), E_INVALIDARG (a null
// argument), E_FAIL, E_OUTOFMEMORY, or a failing DOM result passed through.
// A document or element argument that is empty means "none"; a null
// document argument of the builders stands for the handler's own document.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/types.h"
#include "platform/xml/xml.h"
#include "ui/printticket/ptnamespaces.h"
#include "ui/printticket/xmlnsmgr.h"

namespace PTProvider {

using zv::xml::Document;
using zv::xml::Element;
using zv::xml::Node;
using zv::xml::NodeList;

// (local name, namespace URI) of a keyword or an option.
using QName = std::pair<std::u16string, std::u16string>;

class CXmlHandlerBase {
public:
    CXmlHandlerBase() = default;
    virtual ~CXmlHandlerBase() = default;
    CXmlHandlerBase(const CXmlHandlerBase&) = delete;
    CXmlHandlerBase& operator=(const CXmlHandlerBase&) = delete;

    const Document& GetDocument() const { return document_; }
    const Element& Root() const { return root_; }
    CXmlNamespaceManager* NamespaceManager() { return nsmgr_.get(); }

protected:
    Document document_;
    Element root_;
    std::unique_ptr<CXmlNamespaceManager> nsmgr_;
};

class CPTXmlHandler : public CXmlHandlerBase {
public:
    CPTXmlHandler() = default;
    ~CPTXmlHandler() override = default;

    // Set once, while both are unset; false otherwise.
    bool SetNamespaceTable(const NamespaceEntry* table, int count);

    // ---- Documents and namespaces ------------------------------------------------
    // A new document holding only the declaration version="1.0" encoding="UTF-8".
    HRESULT CreateDocument(Document* out);
    // Makes the document the handler's own: reads the root's prefixed
    // declarations and declares every namespace of the table that the root
    // does not declare yet (the document is changed).
    HRESULT SetDocument(const Document& document);
    HRESULT RegisterNamespaces();
    // Stops at the first declaration that fails and returns its result.
    HRESULT DeclareNamespaces();
    HRESULT DeclareNamespace(const WCHAR* prefix, const WCHAR* uri);
    // 1 when the root has no attributes (the manager is left as it is).
    HRESULT CollectNamespaces();
    HRESULT MakeQualifiedName(const WCHAR* local, const WCHAR* uri, std::u16string* out);
    HRESULT SplitQualifiedName(const WCHAR* name, std::u16string* prefix, std::u16string* local);

    // ---- DOM operations ----------------------------------------------------------------
    HRESULT CreateFrameworkElement(const Document* document, const WCHAR* local, Element* out);
    // A framework element made as the last child of parent (a node of this
    // handler's document): CreateFrameworkElement and AppendChild at once.
    HRESULT AppendFrameworkElement(const Node& parent, const WCHAR* local, Element* out);
    HRESULT CreatePrintCapabilitiesRoot(const Document* document, Element* out);
    HRESULT AppendChild(const Node& parent, const Node& child);
    HRESULT RemoveChild(const Node& parent, const Node& child);
    HRESULT ReplaceChild(const Node& parent, const Node& newChild, const Node& oldChild);
    HRESULT SetAttribute(const Element& element, const WCHAR* name, const WCHAR* ns, const WCHAR* value);
    HRESULT GetAttribute(const Node& node, const WCHAR* name, const WCHAR* ns, std::u16string* out);
    HRESULT MatchAttribute(const Node& node, const WCHAR* name, const WCHAR* ns, const WCHAR* expected,
                           const WCHAR* valueNs);
    HRESULT GetText(const Node& node, std::u16string* out);
    HRESULT AppendQNameText(const Element& element, const WCHAR* text, const WCHAR* ns);
    HRESULT GetElementsByTagName(const Node& element, const WCHAR* local, NodeList* out);

    // ---- Builders --------------------------------------------------------------------------
    HRESULT CreateNamedElement(const WCHAR* tag, const WCHAR* name, const WCHAR* nameNs, Element* out,
                               const Node& parent, bool append);
    HRESULT CreateProperty(const Node& parent, const WCHAR* name, const WCHAR* nameNs, Element* out);
    HRESULT CreateOption(const Node& parent, const WCHAR* name, const WCHAR* nameNs, Element* out);
    HRESULT CreateScoredProperty(const Node& parent, const WCHAR* name, Element* out);
    HRESULT CreateValue(const Node& parent, const WCHAR* type, Element* out);
    HRESULT AddValue(const Node& parent, const WCHAR* text, const WCHAR* textNs, const WCHAR* type);
    HRESULT AddIntegerValue(const Node& parent, LONG number);
    HRESULT AddDisplayName(const Node& parent, const WCHAR* text);
    HRESULT AddDisplayUIHide(const Node& parent);
    HRESULT AddParameterRef(const Node& parent, const WCHAR* name);
    // 1 PickOne, 2 PickMany (keywords namespace); E_FAIL otherwise.
    HRESULT GetSelectionTypeName(LONG type, QName* out);

    // ---- Readers ---------------------------------------------------------------------------
    // The first descendant psf:<tag> of parent (empty: the root) whose name
    // attribute is the name qualified with the namespace's recorded prefix.
    HRESULT FindNamedElement(const Node& parent, const WCHAR* tag, const WCHAR* name, const WCHAR* nameNs,
                             Element* out);
    HRESULT FindParameterInit(const WCHAR* name, const WCHAR* nameNs, Element* out);
    HRESULT FindScoredProperty(const Node& parent, const WCHAR* name, Element* out);
    // (local name, namespace) of the first descendant psf:<tag> with a
    // non-empty name attribute.
    HRESULT GetNamedDescendant(const Node& element, const WCHAR* tag, std::u16string* local, std::u16string* ns);
    HRESULT GetValueText(const Node& element, std::u16string* out, const WCHAR* type = nullptr);
    // The integer Value's text as a signed decimal number (leading blanks and
    // a sign, up to the first other character; no digits give 0).  A number
    // beyond 32 bits is refused with E_FAIL.
    HRESULT GetIntegerValue(const Node& element, LONG* out);
    // (local name, namespace) of every direct child psf:<tag> of the root.
    HRESULT CollectChildKeywords(const WCHAR* tag, std::vector<QName>* list);

private:
    const Document& Doc(const Document* document) const { return document != nullptr ? *document : document_; }
    void Release();
    // A new namespace manager (or none): the names qualified for the old one
    // are dropped with it.
    void ResetNamespaces(bool make);
    // MakeQualifiedName's name, made once for each local name of a namespace
    // of the table (the prefix found for such a URI stays the manager's first
    // pair for it) and kept with the manager; made into *buffer for any other
    // URI. *out points at the name.
    HRESULT QualifiedName(const WCHAR* local, const WCHAR* uri, std::u16string* buffer, const std::u16string** out);
    // SetAttribute with the qualified name and the value as texts; ours says
    // the element was just made in the handler's document.
    HRESULT SetAttributeText(const Element& element, const std::u16string& qname, const WCHAR* ns,
                             const std::u16string& value, bool ours = false);
    // The element psf:<local> made as the last child of parent.
    HRESULT AppendFramework(const Node& parent, const WCHAR* local, Element* out);

    const NamespaceEntry* table_ = nullptr;
    int count_ = 0;
    std::array<std::map<std::u16string, std::u16string, std::less<>>, kNamespaceCount> qualified_;
    // The names last found for a local name's text at an address (the
    // builders' names are constants): checked against the text, so another
    // text at the same address is looked up again.
    struct Recent {
        const WCHAR* text = nullptr;
        int uri = -1;
        const std::u16string* local = nullptr;
        const std::u16string* name = nullptr;
    };
    std::array<Recent, 64> recent_{};
};

// Reads a signed decimal number as the ticket readers do: leading blanks, one
// sign, digits up to the first other character; no digits give 0.  False when
// the number does not fit 32 bits.
bool ParseDecimal32(const std::u16string& text, LONG* out);

}  // namespace PTProvider
