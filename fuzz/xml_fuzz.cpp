// Fuzz target for the XML document model: load arbitrary bytes, run the
// queries and walks the package makes, edit the tree, and check that the
// serialised text loads again and serialises to the same text.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/xml/xml.h"

using namespace zv::xml;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Document doc = Document::Create();
  VARIANT_BOOL ok = VARIANT_FALSE;
  doc.loadBytes(std::span<const BYTE>(data, size), &ok);
  if (ok != VARIANT_TRUE) {
    ParseError err;
    doc.get_parseError(&err);
    return 0;
  }
  Element root;
  if (doc.get_documentElement(&root) != S_OK) abort();

  NodeList list;
  for (const char16_t* q : {u"//g/F[@a='200']/*", u"//y/F[@a='0x409']/E[@a='12']", u"//n/i/a/am", u"g/F[@a='3']/E",
                            u"//*[@a]", u"//text()", u"//@*"}) {
    if (doc.selectNodes(q, &list) == S_OK) {
      Node n;
      while (list.nextNode(&n) == S_OK) {
        n.nodeName();
        n.baseName();
        n.namespaceURI();
        n.text();
      }
    }
  }
  root.getElementsByTagName(u"*", &list);
  NamedNodeMap attrs;
  if (root.get_attributes(&attrs) == S_OK) {
    LONG len = 0;
    attrs.get_length(&len);
    for (LONG i = 0; i < len; ++i) {
      Node a;
      attrs.get_item(i, &a);
      a.prefix();
      a.baseName();
    }
  }

  // Edit: detach the first child of the root, add a namespaced element.
  Node first;
  if (root.get_firstChild(&first) == S_OK) {
    Node removed;
    root.removeChild(first, &removed);
    Node el;
    if (doc.createNode(NODE_ELEMENT, u"p:x", u"urn:fuzz", &el) == S_OK) {
      root.appendChild(el);
      el.appendChild(removed);
    }
  }

  std::u16string text = doc.xml();
  Document again = Document::Create();
  if (again.loadXML(text, &ok) != S_OK) abort();
  if (again.xml() != text) abort();
  return 0;
}
