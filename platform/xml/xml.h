// An XML document object model in the shape of the DOM the package was
// designed against: documents, nodes, node lists, named node maps and parse
// errors, with HRESULT results and UTF-16 strings at the interface.
//
// Handles (Node, Document, NodeList, NamedNodeMap) are cheap values with
// shared ownership, like interface pointers: copies refer to the same node, and
// every handle keeps its document alive. A node removed from its tree stays
// valid as long as a handle to it exists; it can be inserted again.
//
// Names are matched as written (prefix:local): an unprefixed XPath name finds
// unprefixed elements also under a default namespace declaration, and
// getElementsByTagName("ns1:Feature") finds elements written "ns1:Feature".
// Elements and attributes created with a namespace URI get the declaration
// they need when the document is serialised. External entities and document
// type declarations are never resolved.
//
// A document and its nodes may be used by one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "platform/com/com.h"  // IStream, VARIANT_BOOL

namespace zv::xml {

// Node types, numbered as in the DOM.
enum DOMNodeType : LONG {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
};

using ::VARIANT_BOOL;
using ::VARIANT_FALSE;
using ::VARIANT_TRUE;

// Error codes of a parse error (errorCode); reason and position tell more.
constexpr HRESULT XML_E_PARSE = static_cast<HRESULT>(0xC00CE500u);        // malformed text
constexpr HRESULT XML_E_NOT_FOUND = static_cast<HRESULT>(0x800C0005u);    // the file cannot be read
constexpr HRESULT XML_E_NO_ROOT = static_cast<HRESULT>(0xC00CE558u);      // no document element
constexpr HRESULT XML_E_MULTIPLE_ROOTS = static_cast<HRESULT>(0xC00CE556u);  // text or a 2nd element at top level

// The error of the last load of a document. errorCode is 0 after a success.
struct ParseError {
  HRESULT errorCode = 0;
  std::u16string reason;
  std::u16string url;
  std::u16string srcText;  // the line the error is on (at most 200 characters)
  LONG line = 0;           // 1-based
  LONG linepos = 0;        // 1-based
  LONG filepos = 0;        // byte offset in the input

  HRESULT get_errorCode(LONG* out) const;
  HRESULT get_reason(std::u16string* out) const;
  HRESULT get_line(LONG* out) const;
  HRESULT get_linepos(LONG* out) const;
  HRESULT get_srcText(std::u16string* out) const;
};

class Document;
class NodeList;
class NamedNodeMap;
struct DocImpl;
struct NodeRef;

// A node of any type: element, attribute, text, CDATA, processing
// instruction, comment or the document itself. Empty when default-made or
// when an operation found nothing (test with `if (node)`).
class Node {
 public:
  Node() = default;
  explicit operator bool() const { return ref_ != nullptr; }
  bool operator==(const Node& o) const;  // same node
  bool operator!=(const Node& o) const { return !(*this == o); }

  // Names and values.
  HRESULT get_nodeType(DOMNodeType* out) const;
  HRESULT get_nodeName(std::u16string* out) const;    // "prefix:local", "#text", "#document"...
  HRESULT get_baseName(std::u16string* out) const;    // the local part
  HRESULT get_prefix(std::u16string* out) const;      // "" when none; "xmlns" for xmlns:x
  HRESULT get_namespaceURI(std::u16string* out) const;
  // S_FALSE with an empty text for nodes whose value is null (element, document).
  HRESULT get_nodeValue(std::u16string* out) const;
  HRESULT put_nodeValue(const std::u16string& value);
  // All descendant text, concatenated; without leading and trailing
  // whitespace unless the document preserves whitespace. Attributes give
  // their value as it stands.
  HRESULT get_text(std::u16string* out) const;
  HRESULT put_text(const std::u16string& text);
  // The node as XML text. For a document: each top-level node followed by a
  // line end ("\r\n"), so the text ends with a line end.
  HRESULT get_xml(std::u16string* out) const;

  // Tree walks. S_FALSE and an empty node when there is none.
  HRESULT get_parentNode(Node* out) const;
  HRESULT get_firstChild(Node* out) const;
  HRESULT get_lastChild(Node* out) const;
  HRESULT get_nextSibling(Node* out) const;
  HRESULT get_previousSibling(Node* out) const;
  HRESULT get_childNodes(NodeList* out) const;
  HRESULT hasChildNodes(VARIANT_BOOL* out) const;
  HRESULT get_ownerDocument(Document* out) const;  // S_FALSE for the document itself

  // Tree changes. A child may come from anywhere in the same document (it is
  // moved) or be a newly created or removed node. outNode may be null.
  HRESULT appendChild(const Node& child, Node* outNode = nullptr);
  HRESULT insertBefore(const Node& child, const Node& refChild, Node* outNode = nullptr);
  HRESULT removeChild(const Node& child, Node* outOld = nullptr);
  HRESULT replaceChild(const Node& newChild, const Node& oldChild, Node* outOld = nullptr);
  // A copy that belongs to the same document and has no parent yet.
  HRESULT cloneNode(VARIANT_BOOL deep, Node* out) const;

  // XPath 1.0 from this node. selectNodes gives an empty list when nothing
  // matches; selectSingleNode gives S_FALSE and an empty node. A query that
  // does not compile gives E_FAIL.
  HRESULT selectNodes(const std::u16string& query, NodeList* out) const;
  HRESULT selectSingleNode(const std::u16string& query, Node* out) const;

  // Element operations (E_FAIL on other node types unless said otherwise).
  // getAttribute: S_FALSE and an empty text when the attribute is absent.
  HRESULT getAttribute(const std::u16string& name, std::u16string* out) const;
  HRESULT setAttribute(const std::u16string& name, const std::u16string& value);
  // The attribute name (written "prefix:local") of the namespace namespaceURI
  // (may be empty), as a node made by createNode, given the value and set by
  // setAttributeNode would leave it: an attribute of the same name is
  // replaced at its place.
  HRESULT setAttributeNS(const std::u16string& name, const std::u16string& namespaceURI,
                         const std::u16string& value);
  HRESULT removeAttribute(const std::u16string& name);  // S_FALSE when absent
  HRESULT getAttributeNode(const std::u16string& name, Node* out) const;
  // Attaches a created or removed attribute node; an attribute of the same
  // name is replaced and handed out in outOld (else outOld is left empty).
  HRESULT setAttributeNode(const Node& attr, Node* outOld = nullptr);
  HRESULT removeAttributeNode(const Node& attr, Node* outOld = nullptr);
  HRESULT get_attributes(NamedNodeMap* out) const;  // S_FALSE and an empty map for non-elements
  // All descendant elements (not the node itself) whose written name equals
  // name, in document order; "*" selects all.
  HRESULT getElementsByTagName(const std::u16string& name, NodeList* out) const;

  // Convenience forms returning values (empty text on failure).
  std::u16string nodeName() const;
  std::u16string baseName() const;
  std::u16string prefix() const;
  std::u16string namespaceURI() const;
  std::u16string text() const;
  std::u16string xml() const;
  std::u16string attribute(const std::u16string& name) const;
  DOMNodeType nodeType() const;

 protected:
  friend struct DocImpl;
  friend class NodeList;
  friend class NamedNodeMap;
  friend class Document;
  explicit Node(std::shared_ptr<NodeRef> r) : ref_(std::move(r)) {}
  std::shared_ptr<NodeRef> ref_;
};

// In ported code the interface names read naturally.
using Element = Node;
using Attribute = Node;

// A fixed list of nodes (a snapshot taken when the list was made).
class NodeList {
 public:
  NodeList() = default;
  explicit operator bool() const { return items_ != nullptr; }
  HRESULT get_length(LONG* out) const;
  HRESULT get_item(LONG index, Node* out) const;  // S_FALSE and an empty node out of range
  HRESULT nextNode(Node* out);                     // S_FALSE and an empty node at the end
  HRESULT reset();
  LONG length() const;
  Node item(LONG index) const;

 private:
  friend class Node;
  friend struct DocImpl;
  std::shared_ptr<std::vector<Node>> items_;
  LONG pos_ = 0;
};

// The attributes of one element, live: changes show in the element at once.
class NamedNodeMap {
 public:
  NamedNodeMap() = default;
  explicit operator bool() const { return bool(owner_); }
  HRESULT get_length(LONG* out) const;
  HRESULT get_item(LONG index, Node* out) const;  // S_FALSE and an empty node out of range
  HRESULT getNamedItem(const std::u16string& name, Node* out) const;  // S_FALSE when absent
  HRESULT setNamedItem(const Node& attr, Node* out = nullptr);
  HRESULT removeNamedItem(const std::u16string& name, Node* out = nullptr);  // S_FALSE when absent
  HRESULT nextNode(Node* out);
  HRESULT reset();

 private:
  friend class Node;
  Node owner_;
  LONG pos_ = 0;
};

// A document. Document::Create() makes a new, empty one.
class Document : public Node {
 public:
  Document() = default;
  static Document Create();

  // Load settings. Loads are always synchronous and never validate, resolve
  // external entities or read document type declarations; these are accepted
  // for the callers that set them. preserveWhiteSpace keeps whitespace-only text.
  HRESULT put_async(VARIANT_BOOL v);
  HRESULT put_validateOnParse(VARIANT_BOOL v);
  HRESULT put_resolveExternals(VARIANT_BOOL v);
  HRESULT put_preserveWhiteSpace(VARIANT_BOOL v);

  // Loading replaces the content. S_OK when loaded; S_FALSE when the input is
  // not well-formed or cannot be read (the document is then empty and
  // get_parseError tells why). isSuccessful, when given, is VARIANT_TRUE or
  // VARIANT_FALSE accordingly.
  // A path in Windows form ("C:\X\y.xml") is mapped under the machine root; a
  // host path is used as it stands.
  HRESULT load(const std::u16string& path, VARIANT_BOOL* isSuccessful = nullptr);
  HRESULT loadXML(const std::u16string& text, VARIANT_BOOL* isSuccessful = nullptr);
  HRESULT loadBytes(std::span<const BYTE> bytes, VARIANT_BOOL* isSuccessful = nullptr);
  // Reads the stream from its current position to its end. A failing read
  // is returned as it is and leaves the document empty.
  HRESULT load(IStream* stream, VARIANT_BOOL* isSuccessful = nullptr);
  HRESULT get_parseError(ParseError* out) const;

  // Writes the document (UTF-8 unless its declaration names UTF-16) to a
  // temporary file beside the target and renames it into place, so the target
  // is never cut short. Path forms as for load.
  HRESULT save(const std::u16string& path) const;

  HRESULT get_documentElement(Element* out) const;  // S_FALSE when there is none

  // New nodes belong to this document and have no parent until inserted.
  HRESULT createElement(const std::u16string& tagName, Element* out);
  // type NODE_ELEMENT, NODE_ATTRIBUTE or NODE_TEXT (the name is then ignored).
  // namespaceURI may be empty.
  HRESULT createNode(DOMNodeType type, const std::u16string& name, const std::u16string& namespaceURI,
                     Node* out);
  HRESULT createAttribute(const std::u16string& name, Attribute* out);
  HRESULT createTextNode(const std::u16string& data, Node* out);
  HRESULT createCDATASection(const std::u16string& data, Node* out);
  HRESULT createComment(const std::u16string& data, Node* out);
  HRESULT createProcessingInstruction(const std::u16string& target, const std::u16string& data, Node* out);
  // An element (namespaceURI may be empty) or a text node made as the last
  // child of parent, a node of this document: the node, the results and the
  // errors of a createNode (createTextNode) followed by parent.appendChild,
  // without the new node ever standing apart from the tree (it is made in
  // place, not moved in).
  HRESULT appendNewElement(const Node& parent, const std::u16string& name, const std::u16string& namespaceURI,
                           Node* out);
  HRESULT appendNewText(const Node& parent, const std::u16string& data, Node* out = nullptr);

 private:
  friend class Node;
  friend struct DocImpl;
  explicit Document(std::shared_ptr<NodeRef> r) : Node(std::move(r)) {}
  DocImpl* impl() const;
};

// The whole of the file load reads for a Windows path (mapped as the machine
// maps it): none for a path that maps to nothing, a folder, or a file that
// cannot be read. Readers that keep a document's bytes read them with this
// and parse them with loadBytes.
std::optional<std::string> ReadDocumentFile(std::u16string_view path);

}  // namespace zv::xml
