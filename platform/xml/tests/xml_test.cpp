// The XML document model: queries, names and namespaces, building and saving
// documents (checked with xmllint), parse errors, and handles that outlive
// their place in the tree.
#include "platform/xml/xml.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "platform/base/tests/shell_output.h"
#include "platform/com/com.h"

using namespace zv::xml;
namespace fs = std::filesystem;

namespace {

std::string S(const std::u16string& s) { return zv::ToUtf8(s); }

Document Load(const std::u16string& text) {
  Document d = Document::Create();
  VARIANT_BOOL ok = VARIANT_FALSE;
  EXPECT_EQ(d.loadXML(text, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  return d;
}

std::vector<std::string> Names(NodeList list, const std::u16string& attr = u"") {
  std::vector<std::string> out;
  Node n;
  list.reset();
  while (list.nextNode(&n) == S_OK) out.push_back(S(attr.empty() ? n.nodeName() : n.attribute(attr)));
  return out;
}

// Runs a command (no shell) and returns its standard output; exit status in *rc.
std::string RunCmd(const std::vector<std::string>& argv, int* rc) {
  std::string cmd;
  for (const auto& a : argv) {
    cmd += '\'';
    for (char c : a) cmd += c == '\'' ? std::string("'\\''") : std::string(1, c);
    cmd += "' ";
  }
  cmd += "2>/dev/null";
  return zv_test::ShellOutput(cmd, rc);
}

std::string Xpath(const fs::path& file, const std::string& expr) {
  int rc = -1;
  std::string out = RunCmd({"xmllint", "--xpath", expr, file.string()}, &rc);
  EXPECT_EQ(rc, 0) << expr;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

fs::path TestDir(const char* name) {
  fs::path d = zv::Root() / "xmltest" / name;
  fs::create_directories(d);
  return d;
}

const char16_t* kModel =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    u"<cfgx xmlns=\"urn:zv:model\">\n"
    u"  <g>\n"
    u"    <F a=\"3\" n=\"2\"><E a=\"1\"/><E a=\"2\" k=\"l\">two</E><H/></F>\n"
    u"    <F a=\"200\" n=\"1\" o=\"7\"><E a=\"5\"/></F>\n"
    u"  </g>\n"
    u"  <y>\n"
    u"    <F a=\"0x409\"><E a=\"11\" w=\"Letter\"/><E a=\"12\" w=\"A4\">A4 paper</E></F>\n"
    u"    <F a=\"0x411\"><E a=\"12\" w=\"JA4\"/></F>\n"
    u"  </y>\n"
    u"  <n><i><a><am v=\"1\"/><am v=\"2\"/><aj><al/></aj></a></i></n>\n"
    u"  <j><p a=\"200\"/><p/><p a=\"3\"/></j>\n"
    u"</cfgx>\n";

}  // namespace

// Unprefixed names in queries find elements of a default namespace; the
// queries the package writes give the nodes worked out by hand.
TEST(XmlQuery, DefaultNamespaceAndModelQueries) {
  Document d = Load(u"<r xmlns=\"urn:x\"><g><F a=\"100\"><E/></F><F a=\"200\"><E/><D/></F></g></r>");
  NodeList list;
  ASSERT_EQ(d.selectNodes(u"//g/F[@a='200']/*", &list), S_OK);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"E", "D"}));

  Document m = Load(kModel);
  Element root;
  ASSERT_EQ(m.get_documentElement(&root), S_OK);
  struct Case {
    const Node* from;
    const char16_t* query;
    std::vector<std::string> expect;  // "w" attributes, or names when the query says so
    const char16_t* attr;
  };
  const Case cases[] = {
      {&m, u"//y/F[@a='0x409']/E[@a='12']", {"A4"}, u"w"},
      {&m, u"//y/F/E[@a='12']", {"A4", "JA4"}, u"w"},
      {&m, u"//n/i/a/am", {"1", "2"}, u"v"},
      {&root, u"g/F[@a='3']/E", {"1", "2"}, u"a"},
      {&root, u"g/F[@a='4']/E", {}, u"a"},
      {&m, u"//F[@a='200']", {"7"}, u"o"},
      {&m, u"//i/a/aj/al", {"al"}, u""},
      {&m, u"//g/F[@a='3']/E[@a='2']", {"l"}, u"k"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.from->selectNodes(c.query, &list), S_OK) << S(c.query);
    EXPECT_EQ(Names(list, c.attr), c.expect) << S(c.query);
  }

  Node single;
  EXPECT_EQ(m.selectSingleNode(u"//y/F[@a='0x409']/E[@a='12']", &single), S_OK);
  EXPECT_EQ(S(single.text()), "A4 paper");
  EXPECT_EQ(m.selectSingleNode(u"//g/F[@a='999']", &single), S_FALSE);
  EXPECT_FALSE(single);
  EXPECT_EQ(m.selectSingleNode(u"//F[@a=", &single), E_FAIL);
  EXPECT_EQ(m.selectNodes(u"//g/F[", &list), E_FAIL);
  // An attribute as the result of a query.
  ASSERT_EQ(m.selectSingleNode(u"//g/F[@a='200']/@o", &single), S_OK);
  EXPECT_EQ(single.nodeType(), NODE_ATTRIBUTE);
  EXPECT_EQ(S(single.text()), "7");
}

// getElementsByTagName matches the written qualified name over all
// descendants (not the element itself), in document order.
TEST(XmlQuery, ElementsByWrittenName) {
  Document d = Load(
      u"<ns1:PrintTicket xmlns:ns1=\"urn:fw\" xmlns:psk=\"urn:kw\">"
      u"<ns1:Feature name=\"psk:A\"><ns1:Feature name=\"psk:Nested\"/></ns1:Feature>"
      u"<Feature name=\"unprefixed\"/><psf:Feature name=\"other-prefix\" xmlns:psf=\"urn:fw\"/>"
      u"<ns1:Feature name=\"psk:B\"/></ns1:PrintTicket>");
  Element root;
  ASSERT_EQ(d.get_documentElement(&root), S_OK);
  NodeList list;
  ASSERT_EQ(root.getElementsByTagName(u"ns1:Feature", &list), S_OK);
  EXPECT_EQ(Names(list, u"name"), (std::vector<std::string>{"psk:A", "psk:Nested", "psk:B"}));
  Node first = list.item(0);
  ASSERT_EQ(first.getElementsByTagName(u"ns1:Feature", &list), S_OK);
  EXPECT_EQ(Names(list, u"name"), (std::vector<std::string>{"psk:Nested"}));
  ASSERT_EQ(root.getElementsByTagName(u"*", &list), S_OK);
  EXPECT_EQ(list.length(), 5);
  ASSERT_EQ(root.getElementsByTagName(u"ns1:PrintTicket", &list), S_OK);
  EXPECT_EQ(list.length(), 0);
  ASSERT_EQ(d.getElementsByTagName(u"ns1:PrintTicket", &list), S_OK);
  EXPECT_EQ(list.length(), 1);

  Node f = list.item(0);
  EXPECT_EQ(S(f.prefix()), "ns1");
  EXPECT_EQ(S(f.baseName()), "PrintTicket");
  EXPECT_EQ(S(f.namespaceURI()), "urn:fw");
  Node nested;
  ASSERT_EQ(d.selectSingleNode(u"//Feature", &nested), S_OK);
  EXPECT_EQ(S(nested.namespaceURI()), "");
  EXPECT_EQ(list.item(1), Node());
  Node out;
  EXPECT_EQ(list.get_item(-1, &out), S_FALSE);
}

// xmlns declarations are attributes with the prefix "xmlns".
TEST(XmlNames, AttributeMapWithDeclarations) {
  Document d = Load(u"<psf:PrintTicket xmlns=\"urn:def\" xmlns:psf=\"urn:fw\" version=\"1\" psf:x=\"y\"/>");
  Element root;
  ASSERT_EQ(d.get_documentElement(&root), S_OK);
  NamedNodeMap map;
  ASSERT_EQ(root.get_attributes(&map), S_OK);
  LONG len = 0;
  ASSERT_EQ(map.get_length(&len), S_OK);
  ASSERT_EQ(len, 4);
  struct Expect {
    const char* name;
    const char* prefix;
    const char* base;
    const char* uri;
    const char* value;
  };
  const Expect expect[] = {
      {"xmlns", "", "xmlns", "http://www.w3.org/2000/xmlns/", "urn:def"},
      {"xmlns:psf", "xmlns", "psf", "http://www.w3.org/2000/xmlns/", "urn:fw"},
      {"version", "", "version", "", "1"},
      {"psf:x", "psf", "x", "urn:fw", "y"},
  };
  for (LONG i = 0; i < len; ++i) {
    Node a;
    ASSERT_EQ(map.get_item(i, &a), S_OK);
    EXPECT_EQ(a.nodeType(), NODE_ATTRIBUTE);
    EXPECT_EQ(S(a.nodeName()), expect[i].name);
    EXPECT_EQ(S(a.prefix()), expect[i].prefix);
    EXPECT_EQ(S(a.baseName()), expect[i].base);
    EXPECT_EQ(S(a.namespaceURI()), expect[i].uri);
    std::u16string v;
    EXPECT_EQ(a.get_nodeValue(&v), S_OK);
    EXPECT_EQ(S(v), expect[i].value);
  }
  Node a;
  EXPECT_EQ(map.get_item(4, &a), S_FALSE);
  EXPECT_EQ(map.getNamedItem(u"xmlns:psf", &a), S_OK);
  EXPECT_EQ(S(a.text()), "urn:fw");
  EXPECT_EQ(map.getNamedItem(u"missing", &a), S_FALSE);
  EXPECT_FALSE(a);
  EXPECT_EQ(map.removeNamedItem(u"version", &a), S_OK);
  EXPECT_EQ(S(a.text()), "1");  // the removed attribute is still readable
  EXPECT_EQ(map.get_length(&len), S_OK);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(map.setNamedItem(a), S_OK);
  EXPECT_EQ(S(root.attribute(u"version")), "1");
  std::u16string value;
  EXPECT_EQ(root.getAttribute(u"nothere", &value), S_FALSE);
}

// Node values, text and names of each node type, and the walks.
TEST(XmlNames, ValuesAndWalks) {
  Document d = Load(u"<?xml version=\"1.0\"?><!-- c --><r><a>x<b>y</b><![CDATA[<z>]]></a><?p data?></r>");
  Node pi;
  ASSERT_EQ(d.get_firstChild(&pi), S_OK);
  EXPECT_EQ(pi.nodeType(), NODE_PROCESSING_INSTRUCTION);
  EXPECT_EQ(S(pi.nodeName()), "xml");
  EXPECT_EQ(S(pi.text()), "version=\"1.0\"");
  Node comment;
  ASSERT_EQ(pi.get_nextSibling(&comment), S_OK);
  EXPECT_EQ(comment.nodeType(), NODE_COMMENT);
  EXPECT_EQ(S(comment.nodeName()), "#comment");
  Element root;
  ASSERT_EQ(d.get_documentElement(&root), S_OK);
  Node a;
  ASSERT_EQ(root.get_firstChild(&a), S_OK);
  std::u16string v;
  EXPECT_EQ(a.get_nodeValue(&v), S_FALSE);  // elements have no value
  EXPECT_EQ(S(a.text()), "xy<z>");
  Node t;
  ASSERT_EQ(a.get_firstChild(&t), S_OK);
  EXPECT_EQ(t.nodeType(), NODE_TEXT);
  EXPECT_EQ(S(t.nodeName()), "#text");
  EXPECT_EQ(t.get_nodeValue(&v), S_OK);
  EXPECT_EQ(S(v), "x");
  Node cdata;
  ASSERT_EQ(a.get_lastChild(&cdata), S_OK);
  EXPECT_EQ(cdata.nodeType(), NODE_CDATA_SECTION);
  Node prev, parent, none;
  ASSERT_EQ(cdata.get_previousSibling(&prev), S_OK);
  EXPECT_EQ(S(prev.nodeName()), "b");
  ASSERT_EQ(prev.get_parentNode(&parent), S_OK);
  EXPECT_EQ(parent, a);
  EXPECT_EQ(cdata.get_nextSibling(&none), S_FALSE);
  EXPECT_FALSE(none);
  ASSERT_EQ(root.get_parentNode(&parent), S_OK);
  EXPECT_EQ(parent.nodeType(), NODE_DOCUMENT);
  EXPECT_EQ(S(parent.nodeName()), "#document");
  EXPECT_EQ(d.get_parentNode(&none), S_FALSE);
  Document owner;
  EXPECT_EQ(cdata.get_ownerDocument(&owner), S_OK);
  EXPECT_EQ(owner, d);
  NodeList kids;
  ASSERT_EQ(a.get_childNodes(&kids), S_OK);
  EXPECT_EQ(kids.length(), 3);
  VARIANT_BOOL has;
  EXPECT_EQ(t.hasChildNodes(&has), S_FALSE);
  EXPECT_EQ(a.hasChildNodes(&has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);

  EXPECT_EQ(a.put_text(u"new & text"), S_OK);
  EXPECT_EQ(S(a.xml()), "<a>new &amp; text</a>");
  EXPECT_EQ(S(t.text()), "x");  // the old child is detached but alive
  EXPECT_EQ(t.get_parentNode(&parent), S_FALSE);
  EXPECT_EQ(a.put_nodeValue(u"no"), E_FAIL);
}

// A user-items document built as the package builds it: saved, checked with
// xmllint, loaded again.
TEST(XmlBuild, UserItemsDocumentRoundTrip) {
  const std::u16string kNs = u"http://zv.example/printschema/tessel/v100";
  Document d = Document::Create();
  Node pi;
  ASSERT_EQ(d.createProcessingInstruction(u"xml", u"version=\"1.0\" encoding=\"UTF-8\"", &pi), S_OK);
  ASSERT_EQ(d.appendChild(pi), S_OK);
  Element m, g;
  ASSERT_EQ(d.createNode(NODE_ELEMENT, u"m", kNs, &m), S_OK);
  ASSERT_EQ(d.appendChild(m), S_OK);
  ASSERT_EQ(d.createNode(NODE_ELEMENT, u"g", kNs, &g), S_OK);
  ASSERT_EQ(m.appendChild(g), S_OK);
  for (int id : {200, 3}) {
    Element f;
    ASSERT_EQ(d.createNode(NODE_ELEMENT, u"F", kNs, &f), S_OK);
    ASSERT_EQ(g.appendChild(f), S_OK);
    Attribute a;
    ASSERT_EQ(d.createNode(NODE_ATTRIBUTE, u"a", u"", &a), S_OK);
    ASSERT_EQ(a.put_nodeValue(zv::ToU16(std::to_string(id))), S_OK);
    ASSERT_EQ(f.setAttributeNode(a), S_OK);
    EXPECT_EQ(S(a.text()), std::to_string(id));  // the handle follows the attribute
    Element e;
    ASSERT_EQ(d.createNode(NODE_ELEMENT, u"E", kNs, &e), S_OK);
    ASSERT_EQ(e.setAttribute(u"a", u"1"), S_OK);
    ASSERT_EQ(e.setAttribute(u"k", u"l"), S_OK);
    Node t;
    ASSERT_EQ(d.createTextNode(u"日本語 & <ok>", &t), S_OK);
    ASSERT_EQ(e.appendChild(t), S_OK);
    ASSERT_EQ(f.appendChild(e), S_OK);
  }
  std::u16string xml;
  ASSERT_EQ(d.get_xml(&xml), S_OK);
  ASSERT_GE(xml.size(), 2u);
  EXPECT_EQ(xml.substr(xml.size() - 2), u"\r\n");
  EXPECT_EQ(S(xml).substr(0, 46), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<m xml");
  EXPECT_EQ(S(m.xml()).find("<g>"), S(m.xml()).find('>') + 1);  // children inherit the default
  // Queries by unprefixed name find the new elements too.
  NodeList list;
  ASSERT_EQ(d.selectNodes(u"//g/F[@a='3']/E", &list), S_OK);
  EXPECT_EQ(list.length(), 1);

  fs::path file = TestDir(test_info_->name()) / "ucfx.xml";
  ASSERT_EQ(d.save(zv::ToU16(file.string())), S_OK);
  EXPECT_EQ(Xpath(file, "string(namespace-uri(/*))"), S(kNs));
  EXPECT_EQ(Xpath(file, "count(//*[local-name()='F'][namespace-uri()='" + S(kNs) + "'])"), "2");
  EXPECT_EQ(Xpath(file, "string(//*[local-name()='F'][2]/@a)"), "3");
  EXPECT_EQ(Xpath(file, "string(//*[local-name()='E'][1])"), "日本語 & <ok>");
  // No temporary files are left beside the saved one.
  int files = 0;
  for (auto& e : fs::directory_iterator(file.parent_path())) files += e.path().filename() != "ucfx.xml";
  EXPECT_EQ(files, 0);

  Document again = Document::Create();
  VARIANT_BOOL ok;
  ASSERT_EQ(again.load(zv::ToU16(file.string()), &ok), S_OK);
  EXPECT_EQ(again.xml(), xml);
}

// PrintSchema-style building: prefixed elements created with a namespace get
// their declaration; explicit xmlns attributes made as attribute nodes stand.
TEST(XmlBuild, NamespaceDeclarationsOnOutput) {
  const std::u16string kPsf = u"http://schemas.example/psf", kXsi = u"http://www.w3.org/2001/XMLSchema-instance";
  Document d = Document::Create();
  Element root, feature, value;
  ASSERT_EQ(d.createNode(NODE_ELEMENT, u"psf:PrintCapabilities", kPsf, &root), S_OK);
  ASSERT_EQ(d.appendChild(root), S_OK);
  Attribute decl;
  ASSERT_EQ(d.createNode(NODE_ATTRIBUTE, u"xmlns:xsd", u"", &decl), S_OK);
  ASSERT_EQ(decl.put_nodeValue(u"http://www.w3.org/2001/XMLSchema"), S_OK);
  ASSERT_EQ(root.setAttributeNode(decl), S_OK);
  ASSERT_EQ(d.createNode(NODE_ELEMENT, u"psf:Feature", kPsf, &feature), S_OK);
  ASSERT_EQ(root.appendChild(feature), S_OK);
  ASSERT_EQ(d.createNode(NODE_ELEMENT, u"psf:Value", kPsf, &value), S_OK);
  Attribute type;
  ASSERT_EQ(d.createNode(NODE_ATTRIBUTE, u"xsi:type", kXsi, &type), S_OK);
  ASSERT_EQ(type.put_text(u"xsd:integer"), S_OK);
  ASSERT_EQ(value.setAttributeNode(type), S_OK);
  ASSERT_EQ(feature.appendChild(value), S_OK);
  Node text;
  ASSERT_EQ(d.createTextNode(u"210000", &text), S_OK);
  ASSERT_EQ(value.appendChild(text), S_OK);
  EXPECT_EQ(S(value.namespaceURI()), S(kPsf));
  EXPECT_EQ(S(type.namespaceURI()), S(kXsi));

  std::string xml = S(d.xml());
  // One declaration of psf (on the root), one of xsi (on Value).
  EXPECT_EQ(xml.find("xmlns:psf"), xml.rfind("xmlns:psf"));
  fs::path file = TestDir(test_info_->name()) / "caps.xml";
  ASSERT_EQ(d.save(zv::ToU16(file.string())), S_OK);
  int rc = -1;
  RunCmd({"xmllint", "--noout", file.string()}, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Xpath(file, "string(namespace-uri(//*[local-name()='Value']))"), S(kPsf));
  EXPECT_EQ(Xpath(file, "string(namespace-uri(//*[local-name()='Value']/@*[local-name()='type']))"), S(kXsi));
  EXPECT_EQ(Xpath(file, "string(//*[local-name()='Value'])"), "210000");
  // A serialised element alone carries what it needs.
  EXPECT_NE(S(value.xml()).find("xmlns:xsi="), std::string::npos);
}

// Names and namespace URIs are coded once and kept, up to a bound: a
// document of more names and URIs than are kept, and names and values
// beyond ASCII, come out as they were given (read back by xmllint), and a
// name is judged the same whether it is kept or not.
TEST(XmlBuild, ManyNamesAndNamespaces) {
  auto num = [](int i) { return zv::ToU16(std::to_string(i)); };
  auto judge = [](Document& d) {
    Node n;
    EXPECT_EQ(d.createNode(NODE_ELEMENT, u"xmlns:x", u"", &n), E_INVALIDARG);
    EXPECT_EQ(d.createNode(NODE_ATTRIBUTE, u"xmlns:x", u"", &n), S_OK);
    EXPECT_EQ(d.createNode(NODE_ELEMENT, u"1bad", u"", &n), E_INVALIDARG);
    EXPECT_EQ(d.createNode(NODE_ELEMENT, u"p:q:r", u"urn:zv:a", &n), E_INVALIDARG);
    EXPECT_EQ(d.createNode(NODE_ELEMENT, u"Gr\u00FC\u00DFe", u"urn:zv:\u00E9", &n), S_OK);
  };
  Document d = Document::Create();
  judge(d);
  Element root;
  ASSERT_EQ(d.appendNewElement(d, u"r", u"urn:zv:root", &root), S_OK);
  constexpr int kCount = 700;  // more names than are kept, and URIs too
  for (int i = 0; i < kCount; ++i) {
    const std::u16string k = num(i % 12);
    std::u16string name = u"p" + k + u":e" + num(i) + (i % 3 == 0 ? u"\u00E9" : u"");
    Element e;
    ASSERT_EQ(d.appendNewElement(root, name, u"urn:zv:" + k + (i % 5 == 0 ? u"\u00FC" : u""), &e), S_OK) << i;
    ASSERT_EQ(e.setAttribute(u"v" + num(i % 600), u"\u00FC" + num(i)), S_OK);
    ASSERT_EQ(e.setAttributeNS(u"q" + k + u":a", u"urn:zv:attr" + k, num(i)), S_OK);
    // Looked up by the name it was set with, kept or not.
    EXPECT_EQ(S(e.attribute(u"v" + num(i % 600))), S(u"\u00FC" + num(i)));
  }
  judge(d);
  fs::path file = TestDir(test_info_->name()) / "many.xml";
  ASSERT_EQ(d.save(zv::ToU16(file.string())), S_OK);
  EXPECT_EQ(Xpath(file, "count(/*/*)"), std::to_string(kCount));
  for (int i : {0, 5, 511, 512, 513, 699}) {
    const std::string k = std::to_string(i % 12), at = "/*/*[" + std::to_string(i + 1) + "]";
    EXPECT_EQ(Xpath(file, "string(name(" + at + "))"),
              "p" + k + ":e" + std::to_string(i) + (i % 3 == 0 ? "\u00E9" : ""));
    EXPECT_EQ(Xpath(file, "string(namespace-uri(" + at + "))"), "urn:zv:" + k + (i % 5 == 0 ? "\u00FC" : ""));
    EXPECT_EQ(Xpath(file, "string(namespace-uri(" + at + "/@*[local-name()='a']))"), "urn:zv:attr" + k);
    EXPECT_EQ(Xpath(file, "string(" + at + "/@*[local-name()='a'])"), std::to_string(i));
    EXPECT_EQ(Xpath(file, "string(" + at + "/@v" + std::to_string(i % 600) + ")"), "\u00FC" + std::to_string(i));
  }
  // The text read back is written again as it was.
  Document again = Load(d.xml());
  EXPECT_EQ(S(again.xml()), S(d.xml()));
}

// A namespaced attribute set in place leaves the element as a node made,
// given its value and attached would: same text, same place, same namespace,
// and a replaced attribute held by a handle lives on detached.
TEST(XmlBuild, NamespacedAttributeSetInPlace) {
  const std::u16string kA = u"http://example/a", kB = u"http://example/b";
  struct Step {
    std::u16string name, uri, value;
  };
  struct Case {
    const char* what;
    std::u16string start;
    std::vector<Step> steps;
    const char* want;  // the element's text afterwards
  } cases[] = {
      {"new", u"<v x=\"1\"/>", {{u"p:t", kA, u"1"}}, "<v x=\"1\" p:t=\"1\" xmlns:p=\"http://example/a\"/>"},
      {"replaced at its place", u"<v x=\"1\" p:t=\"0\" y=\"2\" xmlns:p=\"http://example/a\"/>",
       {{u"p:t", kA, u"5"}}, "<v x=\"1\" p:t=\"5\" y=\"2\" xmlns:p=\"http://example/a\"/>"},
      {"its namespace changes", u"<v/>", {{u"p:t", kA, u"1"}, {u"p:t", kB, u"2"}},
       "<v p:t=\"2\" xmlns:p=\"http://example/b\"/>"},
      {"its namespace is taken away", u"<v/>", {{u"p:t", kA, u"1"}, {u"p:t", u"", u"2"}}, "<v p:t=\"2\"/>"},
      {"no namespace, escaped", u"<v/>", {{u"t", u"", u"a<\"&"}}, "<v t=\"a&lt;&quot;&amp;\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Document fast = Load(c.start), slow = Load(c.start);
    Element fv, sv;
    ASSERT_EQ(fast.get_documentElement(&fv), S_OK);
    ASSERT_EQ(slow.get_documentElement(&sv), S_OK);
    for (const Step& st : c.steps) {
      ASSERT_EQ(fv.setAttributeNS(st.name, st.uri, st.value), S_OK);
      Attribute a;
      ASSERT_EQ(slow.createNode(NODE_ATTRIBUTE, st.name, st.uri, &a), S_OK);
      ASSERT_EQ(a.put_nodeValue(st.value), S_OK);
      ASSERT_EQ(sv.setAttributeNode(a), S_OK);
    }
    EXPECT_EQ(S(fv.xml()), c.want);
    EXPECT_EQ(S(fv.xml()), S(sv.xml()));
    const std::u16string last = c.steps.back().name;
    Attribute fa, sa;
    ASSERT_EQ(fv.getAttributeNode(last, &fa), S_OK);
    ASSERT_EQ(sv.getAttributeNode(last, &sa), S_OK);
    EXPECT_EQ(S(fa.namespaceURI()), S(sa.namespaceURI()));
    EXPECT_EQ(S(fa.namespaceURI()), S(c.steps.back().uri));
  }

  // A replaced attribute a handle holds keeps its value and namespace.
  Document d = Load(u"<v/>");
  Element v;
  ASSERT_EQ(d.get_documentElement(&v), S_OK);
  ASSERT_EQ(v.setAttributeNS(u"p:t", kA, u"1"), S_OK);
  Attribute held;
  ASSERT_EQ(v.getAttributeNode(u"p:t", &held), S_OK);
  ASSERT_EQ(v.setAttributeNS(u"p:t", kB, u"2"), S_OK);
  EXPECT_EQ(S(held.text()), "1");
  EXPECT_EQ(S(held.namespaceURI()), S(kA));
  Node parent;
  EXPECT_EQ(held.get_parentNode(&parent), S_FALSE);
  EXPECT_EQ(S(v.xml()), "<v p:t=\"2\" xmlns:p=\"http://example/b\"/>");
  // The document as written is read back with the attribute in its namespace.
  fs::path file = TestDir(test_info_->name()) / "v.xml";
  ASSERT_EQ(d.save(zv::ToU16(file.string())), S_OK);
  EXPECT_EQ(Xpath(file, "string(namespace-uri(/v/@*[local-name()='t']))"), S(kB));

  // Refusals.
  EXPECT_EQ(v.setAttributeNS(u"a b", kA, u"1"), E_INVALIDARG);
  EXPECT_EQ(v.setAttributeNS(u"", kA, u"1"), E_INVALIDARG);
  Node text;
  ASSERT_EQ(d.createTextNode(u"t", &text), S_OK);
  EXPECT_EQ(text.setAttributeNS(u"p:t", kA, u"1"), E_FAIL);
}

// Nodes made in place as the last child of a parent are the nodes made and
// then appended: the same text, the same namespaces, the same refusals; one
// that is refused leaves the parent as it was.
TEST(XmlBuild, NodesMadeInPlaceAreNodesMadeAndAppended) {
  const std::u16string kPsf = u"http://example/psf", kXsi = u"http://www.w3.org/2001/XMLSchema-instance";
  // Builds the same small tree both ways: made in place, or made and appended.
  auto build = [&](bool inPlace) {
    Document d = Document::Create();
    Node pi;
    EXPECT_EQ(d.createProcessingInstruction(u"xml", u"version=\"1.0\"", &pi), S_OK);
    EXPECT_EQ(d.appendChild(pi), S_OK);
    auto element = [&](const Node& parent, const std::u16string& name, const std::u16string& uri) {
      Node e;
      if (inPlace) {
        EXPECT_EQ(d.appendNewElement(parent, name, uri, &e), S_OK);
      } else {
        EXPECT_EQ(d.createNode(NODE_ELEMENT, name, uri, &e), S_OK);
        EXPECT_EQ(Node(parent).appendChild(e), S_OK);
      }
      return e;
    };
    auto text = [&](const Node& parent, const std::u16string& t) {
      if (inPlace) {
        EXPECT_EQ(d.appendNewText(parent, t), S_OK);
      } else {
        Node n;
        EXPECT_EQ(d.createTextNode(t, &n), S_OK);
        EXPECT_EQ(Node(parent).appendChild(n), S_OK);
      }
    };
    Node root = element(d, u"psf:PrintCapabilities", kPsf);
    Node feature = element(root, u"psf:Feature", kPsf);
    EXPECT_EQ(feature.setAttribute(u"name", u"psk:PageMediaSize"), S_OK);
    Node value = element(feature, u"psf:Value", kPsf);
    EXPECT_EQ(value.setAttributeNS(u"xsi:type", kXsi, u"xsd:integer"), S_OK);
    text(value, u"210000 & <more>");
    element(feature, u"plain", u"");  // no namespace
    text(element(root, u"x:Other", u"http://example/other"), u"");
    return d;
  };
  Document fast = build(true), slow = build(false);
  EXPECT_EQ(S(fast.xml()), S(slow.xml()));
  Node value;
  ASSERT_EQ(fast.selectSingleNode(u"//*[local-name()='Value']", &value), S_OK);
  EXPECT_EQ(S(value.namespaceURI()), S(kPsf));
  EXPECT_EQ(S(value.text()), "210000 & <more>");
  Document owner;
  ASSERT_EQ(value.get_ownerDocument(&owner), S_OK);
  EXPECT_EQ(owner, fast);
  fs::path file = TestDir(test_info_->name()) / "caps.xml";
  ASSERT_EQ(fast.save(zv::ToU16(file.string())), S_OK);
  EXPECT_EQ(Xpath(file, "string(namespace-uri(//*[local-name()='Value']/@*[local-name()='type']))"), S(kXsi));
  EXPECT_EQ(Xpath(file, "count(//*[namespace-uri()='http://example/psf'])"), "3");
  EXPECT_EQ(Xpath(file, "string(namespace-uri(//*[local-name()='Other']))"), "http://example/other");

  // Refusals: what createNode and appendChild give, and nothing is added.
  Document d = Load(u"<r a=\"1\"/>"), other = Load(u"<o/>");
  Element r, o;
  ASSERT_EQ(d.get_documentElement(&r), S_OK);
  ASSERT_EQ(other.get_documentElement(&o), S_OK);
  Attribute a;
  ASSERT_EQ(r.getAttributeNode(u"a", &a), S_OK);
  Node parked;
  ASSERT_EQ(d.createElement(u"parked", &parked), S_OK);
  struct Refusal {
    const char* what;
    Node parent;
    std::u16string name;  // empty: a text node
    HRESULT want;
  } refusals[] = {
      {"a name that is none", r, u"a b", E_INVALIDARG},
      {"an xmlns prefix", r, u"xmlns:x", E_INVALIDARG},
      {"a parent of another document", o, u"e", E_INVALIDARG},
      {"no parent", Node(), u"e", E_FAIL},
      {"an attribute as the parent", a, u"e", E_FAIL},
      {"a second document element", d, u"e", E_FAIL},
      {"text at the top", d, u"", E_FAIL},
      {"text below another document's element", o, u"", E_INVALIDARG},
  };
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.what);
    Node made;
    EXPECT_EQ(c.name.empty() ? d.appendNewText(c.parent, u"t", &made) : d.appendNewElement(c.parent, c.name, u"", &made),
              c.want);
    EXPECT_FALSE(made);
  }
  EXPECT_EQ(S(r.xml()), "<r a=\"1\"/>");
  EXPECT_EQ(S(o.xml()), "<o/>");
  // A parked element is a parent too: the child goes with it when it is placed.
  Node child;
  ASSERT_EQ(d.appendNewElement(parked, u"child", u"", &child), S_OK);
  ASSERT_EQ(r.appendChild(parked), S_OK);
  EXPECT_EQ(S(r.xml()), "<r a=\"1\"><parked><child/></parked></r>");
  Node parent;
  ASSERT_EQ(child.get_parentNode(&parent), S_OK);
  EXPECT_EQ(parent, parked);
}

// Moving, replacing, inserting and cloning.
TEST(XmlBuild, TreeChanges) {
  Document d = Load(u"<r><a/><b/><c><d x=\"1\"/></c></r>");
  Element root, a, b, c, dd;
  ASSERT_EQ(d.get_documentElement(&root), S_OK);
  d.selectSingleNode(u"//a", &a);
  d.selectSingleNode(u"//b", &b);
  d.selectSingleNode(u"//c", &c);
  d.selectSingleNode(u"//d", &dd);
  EXPECT_EQ(root.insertBefore(c, a), S_OK);
  EXPECT_EQ(S(root.xml()), "<r><c><d x=\"1\"/></c><a/><b/></r>");
  EXPECT_EQ(c.appendChild(root), E_FAIL);  // not below itself
  EXPECT_EQ(dd.appendChild(dd), E_FAIL);
  EXPECT_EQ(root.insertBefore(a, dd), E_INVALIDARG);  // reference is not a child
  Node old;
  EXPECT_EQ(root.replaceChild(dd, b, &old), S_OK);
  EXPECT_EQ(old, b);
  EXPECT_EQ(S(root.xml()), "<r><c/><a/><d x=\"1\"/></r>");
  Node copy;
  ASSERT_EQ(root.cloneNode(VARIANT_TRUE, &copy), S_OK);
  EXPECT_EQ(S(copy.xml()), S(root.xml()));
  Node parent;
  EXPECT_EQ(copy.get_parentNode(&parent), S_FALSE);
  ASSERT_EQ(dd.cloneNode(VARIANT_FALSE, &copy), S_OK);
  EXPECT_EQ(S(copy.xml()), "<d x=\"1\"/>");
  // A second document element is refused, text at top level too.
  Element e;
  ASSERT_EQ(d.createElement(u"second", &e), S_OK);
  EXPECT_EQ(d.appendChild(e), E_FAIL);
  Node t;
  ASSERT_EQ(d.createTextNode(u"t", &t), S_OK);
  EXPECT_EQ(d.appendChild(t), E_FAIL);
  EXPECT_EQ(d.replaceChild(e, root, &old), S_OK);
  Element now;
  ASSERT_EQ(d.get_documentElement(&now), S_OK);
  EXPECT_EQ(now, e);
  // Invalid names.
  for (const char16_t* bad : {u"", u"1x", u"a b", u"a:", u"<x", u"a:b:c"}) EXPECT_EQ(d.createElement(bad, &e), E_INVALIDARG);
  // Nodes of another document are refused.
  Document other = Load(u"<o/>");
  Element o;
  other.get_documentElement(&o);
  EXPECT_EQ(now.appendChild(o), E_INVALIDARG);
}

// Handles stay valid after their node leaves the tree, after the document
// handle is gone, and after the document is loaded again.
TEST(XmlLifetime, RemovedNodesStayValid) {
  Node removed, child, attr;
  {
    Document d = Load(u"<r><g><F a=\"1\"><E a=\"9\">t</E></F><F a=\"2\"/></g></r>");
    Node g, f;
    ASSERT_EQ(d.selectSingleNode(u"//g", &g), S_OK);
    ASSERT_EQ(d.selectSingleNode(u"//F[@a='1']", &f), S_OK);
    ASSERT_EQ(d.selectSingleNode(u"//E", &child), S_OK);
    ASSERT_EQ(child.getAttributeNode(u"a", &attr), S_OK);
    ASSERT_EQ(g.removeChild(f, &removed), S_OK);
    EXPECT_EQ(g.removeChild(f), E_INVALIDARG);  // no longer a child
    NodeList list;
    ASSERT_EQ(d.selectNodes(u"//F", &list), S_OK);
    EXPECT_EQ(list.length(), 1);  // removed nodes are not found by queries
    ASSERT_EQ(d.selectNodes(u"//E", &list), S_OK);
    EXPECT_EQ(list.length(), 0);
    // Reinsert, remove again, reload the document over it.
    ASSERT_EQ(g.appendChild(removed), S_OK);
    EXPECT_EQ(S(d.xml()), "<r><g><F a=\"2\"/><F a=\"1\"><E a=\"9\">t</E></F></g></r>\r\n");
    ASSERT_EQ(g.removeChild(removed), S_OK);
    VARIANT_BOOL ok;
    ASSERT_EQ(d.loadXML(u"<other/>", &ok), S_OK);
    EXPECT_EQ(S(d.xml()), "<other/>\r\n");
    EXPECT_EQ(S(g.nodeName()), "g");  // an element of the replaced content
  }
  // The document handles are gone; the nodes are not.
  EXPECT_EQ(S(removed.xml()), "<F a=\"1\"><E a=\"9\">t</E></F>");
  EXPECT_EQ(S(child.text()), "t");
  Node p;
  ASSERT_EQ(child.get_parentNode(&p), S_OK);
  EXPECT_EQ(p, removed);
  // An attribute removed while its handle is held.
  EXPECT_EQ(child.removeAttribute(u"a"), S_OK);
  EXPECT_EQ(S(attr.text()), "9");
  EXPECT_EQ(attr.put_text(u"10"), S_OK);
  EXPECT_EQ(child.setAttributeNode(attr), S_OK);
  EXPECT_EQ(S(child.attribute(u"a")), "10");
  Document owner;
  ASSERT_EQ(removed.get_ownerDocument(&owner), S_OK);
  Element root;
  ASSERT_EQ(owner.get_documentElement(&root), S_OK);
  EXPECT_EQ(root.appendChild(removed), S_OK);
  EXPECT_EQ(S(owner.xml()), "<other><F a=\"1\"><E a=\"10\">t</E></F></other>\r\n");
  // A replaced attribute handed back by setAttributeNode.
  Attribute fresh, old;
  ASSERT_EQ(owner.createAttribute(u"a", &fresh), S_OK);
  fresh.put_text(u"11");
  ASSERT_EQ(child.setAttributeNode(fresh, &old), S_OK);
  EXPECT_EQ(old, attr);
  EXPECT_EQ(S(attr.text()), "10");
  EXPECT_EQ(S(child.attribute(u"a")), "11");
  Element e2;
  ASSERT_EQ(owner.createElement(u"x", &e2), S_OK);
  EXPECT_EQ(e2.setAttributeNode(fresh), E_FAIL);  // attached elsewhere already
}

// Malformed input: a clear error with its position, and an empty document.
TEST(XmlParse, Errors) {
  struct Case {
    const char* text;
    HRESULT code;
    LONG line;
  };
  const Case cases[] = {
      {"<a>\n<b>\n</a>", XML_E_PARSE, 3},
      {"<a>\n  <b x=1/>\n</a>", XML_E_PARSE, 2},
      {"", XML_E_NO_ROOT, 1},
      {"<?xml version=\"1.0\"?>\n", XML_E_NO_ROOT, 2},
      {"<a/>\n<b/>", XML_E_MULTIPLE_ROOTS, 2},
      {"<a/>\ntext", XML_E_MULTIPLE_ROOTS, 2},
      {"<a>\n\n<b></c></a>", XML_E_PARSE, 3},
      {"<a>\n<b></b>\n<![CDATA[x]]>", XML_E_PARSE, 3},
      {"<a", XML_E_PARSE, 1},
  };
  for (const auto& c : cases) {
    Document d = Load(u"<old/>");
    std::string text = c.text;
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(d.loadBytes(std::span<const BYTE>(reinterpret_cast<const BYTE*>(text.data()), text.size()), &ok),
              S_FALSE)
        << c.text;
    EXPECT_EQ(ok, VARIANT_FALSE);
    ParseError err;
    ASSERT_EQ(d.get_parseError(&err), S_OK);
    EXPECT_EQ(err.errorCode, c.code) << c.text;
    EXPECT_EQ(err.line, c.line) << c.text;
    EXPECT_FALSE(err.reason.empty());
    Element root;
    EXPECT_EQ(d.get_documentElement(&root), S_FALSE);
    EXPECT_EQ(S(d.xml()), "");
  }
  Document d = Document::Create();
  VARIANT_BOOL ok;
  EXPECT_EQ(d.load(u"C:\\nowhere\\missing.xml", &ok), S_FALSE);
  ParseError err;
  d.get_parseError(&err);
  EXPECT_EQ(err.errorCode, XML_E_NOT_FOUND);
  EXPECT_EQ(d.load(zv::ToU16(TestDir(test_info_->name()).string()), &ok), S_FALSE);  // a folder
  // A success clears the error.
  EXPECT_EQ(d.loadXML(u"<a/>", &ok), S_OK);
  d.get_parseError(&err);
  EXPECT_EQ(err.errorCode, 0);
}

// Encodings, entities and document types.
TEST(XmlParse, EncodingsAndExternals) {
  // UTF-16 with a byte-order mark.
  std::u16string src = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"é\">日本</r>";
  std::vector<BYTE> bytes = {0xFF, 0xFE};
  for (char16_t c : src) {
    bytes.push_back(static_cast<BYTE>(c & 0xFF));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  Document d = Document::Create();
  VARIANT_BOOL ok;
  ASSERT_EQ(d.loadBytes(bytes, &ok), S_OK);
  Element root;
  d.get_documentElement(&root);
  EXPECT_EQ(root.text(), u"日本");
  EXPECT_EQ(root.attribute(u"a"), u"é");
  // Saved in UTF-16 since the declaration says so; xmllint reads it.
  fs::path file = TestDir(test_info_->name()) / "utf16.xml";
  ASSERT_EQ(d.save(zv::ToU16(file.string())), S_OK);
  EXPECT_EQ(Xpath(file, "string(/r)"), "日本");

  // Latin-1 declared.
  std::string latin = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>";
  ASSERT_EQ(d.loadBytes(std::span<const BYTE>(reinterpret_cast<const BYTE*>(latin.data()), latin.size()), &ok), S_OK);
  d.get_documentElement(&root);
  EXPECT_EQ(root.text(), u"é");

  // External entities and document types are never read.
  fs::path secret = TestDir(test_info_->name()) / "secret.txt";
  std::ofstream(secret) << "SECRET";
  std::string ent = "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + secret.string() +
                    "\"><!ENTITY i \"inner\">]><r>&e;&i;</r>";
  ASSERT_EQ(d.loadBytes(std::span<const BYTE>(reinterpret_cast<const BYTE*>(ent.data()), ent.size()), &ok), S_OK);
  std::string all = S(d.xml());
  EXPECT_EQ(all.find("SECRET"), std::string::npos);
  EXPECT_EQ(all.find("inner"), std::string::npos);
  EXPECT_EQ(all.find("DOCTYPE"), std::string::npos);
  EXPECT_EQ(d.put_resolveExternals(VARIANT_TRUE), S_OK);
  ASSERT_EQ(d.loadBytes(std::span<const BYTE>(reinterpret_cast<const BYTE*>(ent.data()), ent.size()), &ok), S_OK);
  EXPECT_EQ(S(d.xml()).find("SECRET"), std::string::npos);

  // Whitespace-only text is dropped unless asked to keep it.
  ASSERT_EQ(d.loadXML(u"<r>\n  <a/>\n</r>", &ok), S_OK);
  EXPECT_EQ(S(d.xml()), "<r><a/></r>\r\n");
  d.put_preserveWhiteSpace(VARIANT_TRUE);
  ASSERT_EQ(d.loadXML(u"<r>\n  <a/>\n</r>", &ok), S_OK);
  EXPECT_EQ(S(d.xml()), "<r>\n  <a/>\n</r>\r\n");
  // Text comes trimmed unless whitespace is kept; node values never are.
  d.put_preserveWhiteSpace(VARIANT_FALSE);
  ASSERT_EQ(d.loadXML(u"<r><v>\n  210000 \n</v></r>", &ok), S_OK);
  Node v;
  ASSERT_EQ(d.selectSingleNode(u"//v", &v), S_OK);
  EXPECT_EQ(S(v.text()), "210000");
  Node vt;
  ASSERT_EQ(v.get_firstChild(&vt), S_OK);
  std::u16string raw;
  ASSERT_EQ(vt.get_nodeValue(&raw), S_OK);
  EXPECT_EQ(S(raw), "\n  210000 \n");
  d.put_preserveWhiteSpace(VARIANT_TRUE);
  EXPECT_EQ(S(v.text()), "\n  210000 \n");
  // Carriage returns in text and attributes survive a round trip.
  ASSERT_EQ(d.loadXML(u"<r a=\"x&#13;&#10;y\">p&#13;q</r>", &ok), S_OK);
  Document again = Load(d.xml());
  again.get_documentElement(&root);
  EXPECT_EQ(root.attribute(u"a"), u"x\r\ny");
  EXPECT_EQ(root.text(), u"p\rq");
}

// Windows-form paths map under the machine root; saving never leaves a cut-short file.
TEST(XmlFiles, WindowsPathsAndAtomicSave) {
  Document d = Load(u"<r>v1</r>");
  ASSERT_TRUE(zv::CreateDirectories(zv::MapPath(std::u16string_view(u"C:\\ProgramData\\ZvXml"))));
  ASSERT_EQ(d.save(u"C:\\ProgramData\\ZvXml\\doc.xml"), S_OK);
  fs::path host = zv::MapPath(std::u16string_view(u"C:\\ProgramData\\ZvXml\\doc.xml"));
  EXPECT_TRUE(fs::exists(host));
  Document back = Document::Create();
  VARIANT_BOOL ok;
  ASSERT_EQ(back.load(u"C:\\ProgramData\\ZvXml\\doc.xml", &ok), S_OK);
  EXPECT_EQ(S(back.xml()), "<r>v1</r>\r\n");
  // A missing folder: an error and no file.
  EXPECT_TRUE(FAILED(d.save(u"C:\\ProgramData\\NoSuchFolder\\doc.xml")));
  EXPECT_FALSE(fs::exists(zv::MapPath(std::u16string_view(u"C:\\ProgramData\\NoSuchFolder"))));
  // A failing write leaves the old file whole.
  zv::SetWriteFaultHook([](const fs::path&, size_t) { return ENOSPC; });
  Document big = Load(u"<r>v2</r>");
  EXPECT_TRUE(FAILED(big.save(u"C:\\ProgramData\\ZvXml\\doc.xml")));
  zv::SetWriteFaultHook(nullptr);
  ASSERT_EQ(back.load(u"C:\\ProgramData\\ZvXml\\doc.xml", &ok), S_OK);
  EXPECT_EQ(S(back.xml()), "<r>v1</r>\r\n");
  int entries = 0;
  for (auto& e : fs::directory_iterator(host.parent_path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);
  // A path that climbs out of its drive is refused.
  EXPECT_TRUE(FAILED(d.save(u"C:\\..\\..\\escape.xml")));
}

// Deep nesting and large input are handled without exhausting the stack.
TEST(XmlLimits, DeepNesting) {
  const int depth = 200000;
  std::string text;
  text.reserve(depth * 8);
  for (int i = 0; i < depth; ++i) text += "<x>";
  text += "leaf";
  for (int i = 0; i < depth; ++i) text += "</x>";
  Document d = Document::Create();
  VARIANT_BOOL ok;
  ASSERT_EQ(d.loadBytes(std::span<const BYTE>(reinterpret_cast<const BYTE*>(text.data()), text.size()), &ok), S_OK);
  NodeList list;
  ASSERT_EQ(d.getElementsByTagName(u"x", &list), S_OK);
  EXPECT_EQ(list.length(), depth);
  Node deepest = list.item(depth - 1);
  list = NodeList();
  EXPECT_EQ(S(deepest.text()), "leaf");
  EXPECT_EQ(S(d.xml()).size(), text.size() + 2);
  Node found;
  EXPECT_EQ(d.selectSingleNode(u"//x[not(x)]", &found), S_OK);
  EXPECT_EQ(found, deepest);
  // Detach a deep subtree while a handle inside it is held, then drop all.
  Element root;
  d.get_documentElement(&root);
  Node first;
  root.get_firstChild(&first);
  EXPECT_EQ(root.removeChild(first), S_OK);
  EXPECT_EQ(S(deepest.text()), "leaf");
  Document copy;
  Node c;
  ASSERT_EQ(d.cloneNode(VARIANT_TRUE, &c), S_OK);
}

// Loading from a stream over global memory, as the model reader does.
TEST(XmlParse, LoadFromStream) {
  const std::string text = "<?xml version=\"1.0\"?><m><g><F a=\"1\"/></g></m>";
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size());
  ASSERT_NE(block, nullptr);
  void* p = GlobalLock(block);
  memcpy(p, text.data(), text.size());
  GlobalUnlock(block);
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, &stream), S_OK);
  Document d = Document::Create();
  VARIANT_BOOL ok;
  EXPECT_EQ(d.load(stream, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  stream->Release();
  NodeList list;
  ASSERT_EQ(d.selectNodes(u"//g/F[@a='1']", &list), S_OK);
  EXPECT_EQ(list.length(), 1);
  EXPECT_EQ(d.load(static_cast<IStream*>(nullptr), &ok), E_INVALIDARG);
}
