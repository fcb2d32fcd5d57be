// Fuzz target for the XML document model: load arbitrary bytes, run the
// queries and walks the package makes, then edit the tree in ways chosen by
// the input (moving, removing, replacing and cloning nodes while handles to
// them are held), and check that the serialised text loads again and
// serialises to the same text.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/xml/xml.h"

using namespace zv::xml;

namespace {

// The edits are driven by the input's own bytes.
struct Bytes {
  const uint8_t* p;
  size_t n;
  size_t i = 0;
  unsigned next() { return n ? p[(i++) % n] : 0; }
};

Node Pick(std::vector<Node>& pool, Bytes& b) {
  if (pool.empty()) return Node();
  return pool[b.next() % pool.size()];
}

void Edit(Document& doc, Bytes& b) {
  std::vector<Node> pool;
  NodeList all;
  if (doc.getElementsByTagName(u"*", &all) == S_OK)
    for (LONG i = 0; i < all.length() && i < 64; ++i) pool.push_back(all.item(i));
  NodeList texts;
  if (doc.selectNodes(u"//text()", &texts) == S_OK)
    for (LONG i = 0; i < texts.length() && i < 16; ++i) pool.push_back(texts.item(i));
  for (int step = 0; step < 24; ++step) {
    Node a = Pick(pool, b), c = Pick(pool, b), out;
    switch (b.next() % 12) {
      case 0: a.appendChild(c, &out); break;
      case 1: {
        Node parent;
        if (a.get_parentNode(&parent) == S_OK) parent.removeChild(a, &out);
        break;
      }
      case 2: {
        Node parent;
        if (c.get_parentNode(&parent) == S_OK) parent.replaceChild(a, c, &out);
        break;
      }
      case 3:
        if (a.cloneNode(b.next() & 1 ? VARIANT_TRUE : VARIANT_FALSE, &out) == S_OK) pool.push_back(out);
        break;
      case 4: a.setAttribute(u"a", u"v\r\n\"<&>"); break;
      case 5: a.removeAttribute(u"a"); break;
      case 6: a.put_text(u"t]]>x"); break;
      case 7: {
        Node e;
        if (doc.createNode(NODE_ELEMENT, b.next() & 1 ? u"p:x" : u"x", u"urn:fuzz", &e) == S_OK) {
          a.appendChild(e);
          pool.push_back(e);
        }
        break;
      }
      case 8: {
        Node attr;
        if (doc.createNode(NODE_ATTRIBUTE, u"q:y", u"urn:q", &attr) == S_OK) {
          attr.put_nodeValue(u"1");
          a.setAttributeNode(attr);
        }
        break;
      }
      case 9: a.insertBefore(c, Pick(pool, b), &out); break;
      case 10: {
        NamedNodeMap map;
        Node first;
        if (a.get_attributes(&map) == S_OK && map.get_item(0, &first) == S_OK) {
          map.removeNamedItem(first.nodeName(), &out);
          if (b.next() & 1) c.setAttributeNode(out);
        }
        break;
      }
      case 11: {
        Node pi, cm;
        if (doc.createProcessingInstruction(u"p", u"d", &pi) == S_OK) a.appendChild(pi);
        if (doc.createComment(u"c", &cm) == S_OK) a.appendChild(cm);
        break;
      }
    }
    // Everything held stays readable.
    for (Node& n : pool) {
      n.nodeName();
      n.namespaceURI();
      n.xml();
    }
  }
}

}  // namespace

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
                            u"//*[@a]", u"//@*"}) {
    if (doc.selectNodes(q, &list) == S_OK) {
      Node n;
      while (list.nextNode(&n) == S_OK) {
        n.baseName();
        n.prefix();
        n.text();
      }
    }
  }
  NamedNodeMap attrs;
  if (root.get_attributes(&attrs) == S_OK) {
    LONG len = 0;
    attrs.get_length(&len);
    for (LONG i = 0; i < len; ++i) {
      Node a;
      attrs.get_item(i, &a);
      a.namespaceURI();
    }
  }

  Bytes b{data, size};
  Edit(doc, b);

  // The edits may have taken the document element away.
  Element still;
  if (doc.get_documentElement(&still) != S_OK) return 0;
  std::u16string text = doc.xml();
  Document again = Document::Create();
  if (again.loadXML(text, &ok) != S_OK) abort();
  if (again.xml() != text) abort();
  return 0;
}
