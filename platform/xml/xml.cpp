// The DOM facade over pugixml.
//
// Every DOM document owns three pugixml documents: "main" holds the document
// itself, "park" holds nodes that were created or removed and have no parent,
// and "attrs" holds attributes that belong to no element (on one holder
// element). pugixml moves nodes only within one of its documents, so a node
// that crosses between them is copied and the handles that point into the old
// copy are moved onto the new one (handles are registered by the address of the
// pugixml object they stand for). A parked node is freed once no handle refers
// to anything in its subtree.
#include "platform/xml/xml.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/com/com.h"

namespace zv::xml {

namespace {

// The two namespaces bound by the XML standard itself: resolve gives them for the prefixes "xmlns"
// and "xml" without looking at the tree, and Scope::bound treats both prefixes as declared, so the
// writer adds no declaration for them.
constexpr const char* kXmlnsUri = "http://www.w3.org/2000/xmlns/";
constexpr const char* kXmlUri = "http://www.w3.org/XML/1998/namespace";

// ---- UTF-8 <-> UTF-16 (pugixml keeps UTF-8) --------------------------------

// Names, URIs and most values are ASCII: those are widened or narrowed as
// they stand, after a test of eight bytes at a time (one test a word, in the
// instrumented builds too); any other text goes through the full coders.
bool AllAscii(const unsigned char* p, size_t bytes, uint64_t highBits) {
  // The mask decides what the bytes are: 0x80 in each byte tests UTF-8, 0xFF80 in each 16-bit unit
  // tests UTF-16 for units above 0x7F. Five UTF-16 letters are 10 bytes: one full word, then a
  // tail of 2 bytes.
  size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, sizeof w);
    if (w & highBits) return false;
  }
  // Returning here also keeps the tail copy below from running on an empty text, whose data
  // pointer may be null.
  if (i == bytes) return true;
  // The word starts as zero so that the bytes the short tail does not fill cannot trip the mask.
  uint64_t w = 0;
  std::memcpy(&w, p + i, bytes - i);
  return (w & highBits) == 0;
}
std::string U8(std::u16string_view s) {
  if (!AllAscii(reinterpret_cast<const unsigned char*>(s.data()), s.size() * sizeof(char16_t),
                0xFF80FF80FF80FF80ull))
    return zv::ToUtf8(s);
  // Narrowing each unit to a char loses nothing here, since the test above has shown all of them
  // to be below 0x80.
  return std::string(s.begin(), s.end());
}
std::u16string U16(std::string_view s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  if (!AllAscii(p, s.size(), 0x8080808080808080ull)) return zv::ToU16(s);
  return std::u16string(p, p + s.size());
}

// Equal UTF-16 texts, compared as bytes.
bool SameText(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

// Pairs the bytes by hand, so the result does not depend on the byte order of the machine: 00 3C
// read as big-endian and 3C 00 read as little-endian both give '<'. An odd last byte is dropped:
// of 5 bytes, the units at 0 and 2 are read and byte 4 is ignored.
std::string Utf16BytesToUtf8(const BYTE* p, size_t n, bool bigEndian) {
  std::u16string s;
  s.reserve(n / 2);
  for (size_t i = 0; i + 1 < n; i += 2)
    s += static_cast<char16_t>(bigEndian ? (p[i] << 8) | p[i + 1] : p[i] | (p[i + 1] << 8));
  return U8(s);
}

// ---- names ------------------------------------------------------------------

// The bytes no name holds: controls and these characters (a table, looked
// up once a byte).
constexpr std::array<bool, 256> kBadNameBytes = [] {
  // Bytes from 0x80 up stay allowed, so the pieces of a multi-byte UTF-8 letter pass. The index
  // must be an unsigned char, as a plain char may be negative for such bytes.
  std::array<bool, 256> bad{};
  for (int c = 0; c < 0x20; ++c) bad[size_t(c)] = true;
  for (char c : std::string_view(" \t\r\n<>&\"'=/!?;,()[]{}|\\^`*+$%#@~")) bad[static_cast<unsigned char>(c)] = true;
  return bad;
}();

// Looser than the XML name grammar: it refuses what would break the written markup or the split
// into prefix and local name. "a:b" passes; "a:b:c", "a:", ":a" and "1a" do not. A zero byte
// counts as a control and is refused, so a valid name is passed on whole by c_str().
bool ValidName(std::string_view n) {
  if (n.empty()) return false;
  unsigned char f = static_cast<unsigned char>(n[0]);
  if ((f >= '0' && f <= '9') || f == '-' || f == '.' || f == ':') return false;
  size_t colons = 0;
  for (char ch : n) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (kBadNameBytes[c]) return false;
    if (c == ':') ++colons;
  }
  return colons <= 1 && n.back() != ':';
}

// The result is a view into the argument and stands only as long as that text does. "xs:element"
// gives "xs"; a name without a colon gives an empty view, which the callers read as the default
// namespace or as no prefix.
std::string_view PrefixOf(std::string_view name) {
  size_t c = name.find(':');
  return c == std::string_view::npos ? std::string_view() : name.substr(0, c);
}

std::string_view LocalOf(std::string_view name) {
  size_t c = name.find(':');
  return c == std::string_view::npos ? name : name.substr(c + 1);
}

// ---- escaping -----------------------------------------------------------------

// Text between the characters that need an entity is appended in one piece.
template <class Entity>
void Escape(std::string& out, std::string_view s, Entity entity) {
  // from marks the first character not yet written. For "a<b" with '<' mapped, i = 1 appends "a"
  // and the entity and sets from to 2, and the append after the loop adds "b". entity answers null
  // for a character that is copied as it stands.
  size_t from = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (const char* e = entity(s[i])) {
      out.append(s.data() + from, i - from);
      out += e;
      from = i + 1;
    }
  }
  out.append(s.data() + from, s.size() - from);
}

void EscapeText(std::string& out, std::string_view s) {
  Escape(out, s, [](char c) -> const char* {
    switch (c) {
      case '&': return "&amp;";
      case '<': return "&lt;";
      case '>': return "&gt;";
      // A bare carriage return would be read back as a line feed, because XML parsers normalise
      // line ends; the character reference survives that. Line feeds and tabs need no such care in
      // text.
      case '\r': return "&#13;";
      default: return nullptr;
    }
  });
}

void EscapeAttr(std::string& out, std::string_view s) {
  Escape(out, s, [](char c) -> const char* {
    switch (c) {
      case '&': return "&amp;";
      case '<': return "&lt;";
      case '>': return "&gt;";
      case '"': return "&quot;";
      // A parser turns a literal tab or line break in an attribute value into a space, so these
      // are written as references to come back unchanged. The single quote needs no entity because
      // values are written between double quotes.
      case '\t': return "&#9;";
      case '\n': return "&#10;";
      case '\r': return "&#13;";
      default: return nullptr;
    }
  });
}

// Values that would not survive being written: "?>" in a processing
// instruction, "--" in or "-" at the end of a comment.
bool ValueFits(pugi::xml_node_type t, std::string_view v) {
  if (t == pugi::node_pi) return v.find("?>") == std::string_view::npos;
  if (t == pugi::node_comment) return v.find("--") == std::string_view::npos && (v.empty() || v.back() != '-');
  // Text is escaped and CDATA is split when it is written, so for them any value fits. Comments
  // and processing instructions have no escape, which is why their callers must refuse the value
  // up front.
  return true;
}

bool IsWhitespace(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

// The pair opens and closes one try block, so both macros must stand in the same function, and
// locals declared between them end with the block. Pugixml's query errors and standard exceptions
// become HRESULTs here and do not reach the callers of the facade. The bad_alloc handler must stay
// first, since std::exception would catch it too.
#define ZV_XML_GUARD_BEGIN try {
#define ZV_XML_GUARD_END                  \
  }                                       \
  catch (const std::bad_alloc&) {         \
    return E_OUTOFMEMORY;                 \
  }                                       \
  catch (const pugi::xpath_exception&) {  \
    return E_FAIL;                        \
  }                                       \
  catch (const std::exception&) {         \
    return E_FAIL;                        \
  }

}  // namespace

// ---- shared state -------------------------------------------------------------

struct NodeRef {
  // This strong reference keeps the whole document state alive as long as one handle is left.
  // DocImpl refers back only by weak pointers, so the two do not form a cycle.
  std::shared_ptr<DocImpl> doc;
  pugi::xml_node_struct* n = nullptr;       // the node, or the element owning the attribute
  pugi::xml_attribute_struct* a = nullptr;  // set for attribute nodes
  // The address under which DocImpl::refs and DocImpl::ns file this object. It changes when rekey
  // rewrites n and a, so it must be computed afresh and not remembered across a move.
  void* key() const { return a ? static_cast<void*>(a) : static_cast<void*>(n); }
  ~NodeRef();
};

struct DocImpl : std::enable_shared_from_this<DocImpl> {
  std::unique_ptr<pugi::xml_document> main = std::make_unique<pugi::xml_document>();
  std::unique_ptr<pugi::xml_document> park = std::make_unique<pugi::xml_document>();
  std::unique_ptr<pugi::xml_document> attrs = std::make_unique<pugi::xml_document>();
  std::vector<std::unique_ptr<pugi::xml_document>> retired;  // earlier contents still referenced
  // An ordinary element inside attrs, there because pugixml has no attribute without an owner. An
  // attribute handle whose n is this element therefore counts as detached.
  pugi::xml_node holder;                                     // owns attributes without an element
  // At most one live NodeRef exists per pugixml object, shared by the Node values that stand for
  // it. That is what lets rekey move them all by changing one record. An expired entry counts as
  // no entry.
  std::unordered_map<void*, std::weak_ptr<NodeRef>> refs;
  // Namespace URIs given at creation. A document uses few: each is kept once
  // and shared by the nodes made with it.
  using Uri = std::shared_ptr<const std::string>;
  // Keyed by the address of the node or attribute. A record must be erased before its object is
  // freed, because pugixml may hand the same address to a new node, which would then inherit the
  // old URI.
  std::unordered_map<void*, Uri> ns;
  std::unordered_map<std::string_view, Uri> uris;  // keys view their own URI
  ParseError error;
  bool preserveWhiteSpace = false;

  DocImpl() { holder = attrs->append_child("holder"); }

  Uri intern(std::string_view uri) {
    if (auto it = uris.find(uri); it != uris.end()) return it->second;
    // The key has to view the string held by the shared pointer, not the argument, which may be a
    // temporary. The string stays where it is when the map grows, so the view stays good.
    Uri u = std::make_shared<const std::string>(uri);
    uris.emplace(std::string_view(*u), u);
    return u;
  }
  // The same for a URI as the caller holds it: the URIs asked for are kept
  // as the caller's text (the first kMaxUriTexts of them) and found again
  // without coding them (a document's elements are made in a few
  // namespaces, the one of each node in turn).
  static constexpr size_t kMaxUriTexts = 8;
  // The reference returned is good only until the next call: uriTexts may reallocate when it
  // grows, and lastUri is overwritten by the next URI beyond the eight kept texts. Copy the Uri to
  // keep it longer.
  const Uri& intern(const std::u16string& uri) {
    for (const auto& [text, u] : uriTexts)
      if (SameText(text, uri)) return u;
    Uri u = intern(std::string_view(U8(uri)));
    if (uriTexts.size() < kMaxUriTexts) return uriTexts.emplace_back(uri, std::move(u)).second;
    lastUri = std::move(u);
    return lastUri;
  }
  std::vector<std::pair<std::u16string, Uri>> uriTexts;
  Uri lastUri;  // the last URI beyond the kept texts

  // Element and attribute names as the callers hold them, coded and checked
  // once: a document is made of a few dozen names used over and over. The
  // table stops growing at kMaxNames; later names are coded at each call.
  struct Name {
    std::string text;    // UTF-8, as pugixml keeps it
    bool valid = false;  // a name an attribute may have
    // "xmlns:a" has valid set and element clear: as an attribute it is a namespace declaration,
    // but no element may use that prefix. A plain "xmlns" has no prefix and passes both tests.
    bool element = false;  // a name an element may have (no "xmlns" prefix)
  };
  static constexpr size_t kMaxNames = 512;
  struct TextHash {
    size_t operator()(const std::u16string& s) const {
      // Hashes the raw bytes of the text, which agrees with SameText comparing bytes, so equal
      // names land in the same bucket.
      return std::hash<std::string_view>()(
          std::string_view(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(char16_t)));
    }
  };
  struct TextEqual {
    bool operator()(const std::u16string& a, const std::u16string& b) const { return SameText(a, b); }
  };
  std::unordered_map<std::u16string, Name, TextHash, TextEqual> names;
  Name unkept;  // the last name beyond the table
  // The name's entry; valid until the next call.
  const Name& name(const std::u16string& n) {
    // Invalid names are entered too, with valid clear, so the verdict is also worked out once.
    // Lookups such as getAttribute pass through here as well and fill the table.
    if (auto it = names.find(n); it != names.end()) return it->second;
    Name made;
    made.text = U8(n);
    made.valid = ValidName(made.text);
    made.element = made.valid && PrefixOf(made.text) != "xmlns";
    // Once the table holds 512 names, known ones are still found, but each new one overwrites
    // unkept. Entries in the table do not move, so it is this slot that limits how long a returned
    // reference may be used.
    if (names.size() >= kMaxNames) {
      unkept = std::move(made);
      return unkept;
    }
    return names.emplace(n, std::move(made)).first->second;
  }

  pugi::xml_node mainRoot() const { return *main; }
  pugi::xml_node parkRoot() const { return *park; }
  bool isMainRoot(pugi::xml_node n) const { return n == mainRoot(); }

  Node wrap(pugi::xml_node n, pugi::xml_attribute a = pugi::xml_attribute()) {
    if (!n) return Node();
    void* key = a ? static_cast<void*>(a.internal_object()) : static_cast<void*>(n.internal_object());
    // One lookup serves both cases: the slot is found or made empty, and then filled if it holds
    // no live NodeRef. An expired entry left at an address that is in use again is simply taken
    // over.
    auto [it, fresh] = refs.try_emplace(key);
    if (!fresh) {
      if (auto live = it->second.lock()) return Node(live);
    }
    auto r = std::make_shared<NodeRef>();
    r->doc = shared_from_this();
    r->n = n.internal_object();
    r->a = a.internal_object();
    it->second = r;
    return Node(r);
  }

  // An entry may outlast its handles or be left empty, so finding the key is not enough: only an
  // unexpired one means that somebody still holds the object.
  bool hasRef(void* key) const {
    auto it = refs.find(key);
    return it != refs.end() && !it->second.expired();
  }

  // Pre-order walk of a subtree without recursion. A visitor that answers a
  // bool ends the walk when it answers true.
  template <class F>
  static void Walk(pugi::xml_node top, F&& f) {
    // For a tree a(b(c), d) the visits run a, b, c, d, and siblings of top are not touched. The
    // visitor must leave the current node in place, because the walk reads its children and
    // siblings after the call.
    pugi::xml_node cur = top;
    while (cur) {
      if constexpr (std::is_same_v<std::invoke_result_t<F&, pugi::xml_node>, bool>) {
        if (f(cur)) return;
      } else {
        f(cur);
      }
      if (cur.first_child()) {
        cur = cur.first_child();
        continue;
      }
      while (cur != top && !cur.next_sibling()) cur = cur.parent();
      if (cur == top) break;
      cur = cur.next_sibling();
    }
  }

  // Removes and frees a subtree leaf first: pugixml frees a subtree by
  // recursion, which deep trees would turn into a stack overflow.
  static void FreeSubtree(pugi::xml_node top) {
    // Goes down to the last leaf, removes it and steps back to its parent, until top itself has
    // gone. For a(b, c(d)) the order is d, c, b, a. Top must have a parent, so a document root
    // cannot be passed. The namespace records are not touched here: call forgetTree or remapTree
    // first.
    pugi::xml_node cur = top;
    while (true) {
      if (pugi::xml_node c = cur.last_child()) {
        cur = c;
        continue;
      }
      // The parent is read before the removal, since cur is freed by it.
      pugi::xml_node parent = cur.parent();
      parent.remove_child(cur);
      if (cur == top) break;
      cur = parent;
    }
  }

  bool subtreeReferenced(pugi::xml_node top) const {
    bool found = false;
    Walk(top, [&](pugi::xml_node n) {
      // Assigning inside the return both records the answer and ends the walk at the first handle
      // found. Attributes are tested as well, because a handle on an attribute needs its element
      // to stay.
      if (hasRef(n.internal_object())) return found = true;
      for (pugi::xml_attribute a : n.attributes())
        if (hasRef(a.internal_object())) return found = true;
      return false;
    });
    return found;
  }

  // Makes the handle and the namespace record filed under one address belong to another. For a
  // node newAttr is null; for an attribute newNode is its new owner. Call it while both objects
  // still exist, before the old one is freed, so that no handle points at freed memory.
  void rekey(void* from, void* to, pugi::xml_node_struct* newNode, pugi::xml_attribute_struct* newAttr) {
    // The map entries are moved to their new keys as they are, without
    // freeing and making them again.
    if (auto it = refs.find(from); it != refs.end()) {
      auto entry = refs.extract(it);
      // If the handle has expired, the extracted entry is dropped at the end of this block, which
      // tidies the map on the way.
      if (auto live = entry.mapped().lock()) {
        live->n = newNode;
        live->a = newAttr;
        entry.key() = to;
        auto placed = refs.insert(std::move(entry));
        // The new address may still carry an entry left by an earlier object. Insert then refuses
        // and gives the entry back, and its content replaces the old one.
        if (!placed.inserted) placed.position->second = std::move(placed.node.mapped());
      }
    }
    if (auto nt = ns.find(from); nt != ns.end()) {
      auto entry = ns.extract(nt);
      entry.key() = to;
      auto placed = ns.insert(std::move(entry));
      if (!placed.inserted) placed.position->second = std::move(placed.node.mapped());
    }
  }

  // Moves handles and namespace records from the subtree src onto its copy dst.
  void remapTree(pugi::xml_node src, pugi::xml_node dst) {
    // Steps through both trees together, so it relies on the copy having the same shape and the
    // same attribute order as the source. It must run after the copy is made and before the source
    // is changed or freed.
    pugi::xml_node s = src, d = dst;
    while (s && d) {
      rekey(s.internal_object(), d.internal_object(), d.internal_object(), nullptr);
      pugi::xml_attribute sa = s.first_attribute(), da = d.first_attribute();
      for (; sa && da; sa = sa.next_attribute(), da = da.next_attribute())
        rekey(sa.internal_object(), da.internal_object(), d.internal_object(), da.internal_object());
      if (s.first_child()) {
        s = s.first_child();
        d = d.first_child();
        continue;
      }
      // Only s is tested on the way up; d takes the same steps and so stays at the matching node.
      while (s != src && !s.next_sibling()) {
        s = s.parent();
        d = d.parent();
      }
      if (s == src) break;
      s = s.next_sibling();
      d = d.next_sibling();
    }
  }

  // Copies the namespace records of src onto its copy dst (clones).
  void copyNs(pugi::xml_node src, pugi::xml_node dst) {
    // The same paired walk as in remapTree, but the source keeps its records and handles: the copy
    // only gets further shared pointers to the same URI strings.
    pugi::xml_node s = src, d = dst;
    while (s && d) {
      auto it = ns.find(s.internal_object());
      if (it != ns.end()) ns[d.internal_object()] = it->second;
      pugi::xml_attribute sa = s.first_attribute(), da = d.first_attribute();
      for (; sa && da; sa = sa.next_attribute(), da = da.next_attribute()) {
        auto at = ns.find(sa.internal_object());
        if (at != ns.end()) ns[da.internal_object()] = at->second;
      }
      if (s.first_child()) {
        s = s.first_child();
        d = d.first_child();
        continue;
      }
      while (s != src && !s.next_sibling()) {
        s = s.parent();
        d = d.parent();
      }
      if (s == src) break;
      s = s.next_sibling();
      d = d.next_sibling();
    }
  }

  void forgetTree(pugi::xml_node top) {
    Walk(top, [&](pugi::xml_node n) {
      // The records are found by the nodes' addresses, so this has to come before the subtree is
      // freed.
      ns.erase(n.internal_object());
      for (pugi::xml_attribute a : n.attributes()) ns.erase(a.internal_object());
    });
  }

  // Places child under parent (before `before`, or last). Within one pugixml
  // document the node is moved; across documents it is copied, its handles
  // follow the copy, and the original is freed. Empty node on failure.
  pugi::xml_node place(pugi::xml_node child, pugi::xml_node parent, pugi::xml_node before) {
    // A move inside one pugixml document keeps the node's address, so refs and ns stay right as
    // they are. In the other case child is freed below, and callers must go on with the returned
    // node.
    if (child.root() == parent.root())
      return before ? parent.insert_move_before(child, before) : parent.append_move(child);
    pugi::xml_node copy = before ? parent.insert_copy_before(child, before) : parent.append_copy(child);
    // On a failed copy nothing has been remapped or freed yet, so the child stays where it was.
    if (!copy) return copy;
    remapTree(child, copy);
    FreeSubtree(child);
    return copy;
  }

  // Takes a node out of its tree, keeping it (in the park) when a handle
  // refers into it, freeing it otherwise.
  void detach(pugi::xml_node child) {
    // Already at the top level of the park, which is where a parked node belongs. A node deeper
    // inside a parked tree goes on and is moved up to that level.
    if (child.parent() == parkRoot()) return;
    if (subtreeReferenced(child)) {
      place(child, parkRoot(), pugi::xml_node());
    } else {
      // Nobody can reach the subtree any more, so parking it would only hold memory that no later
      // handle release would free.
      forgetTree(child);
      FreeSubtree(child);
    }
  }

  // Takes an attribute off its element onto the holder (when referenced).
  pugi::xml_attribute detachAttr(pugi::xml_node owner, pugi::xml_attribute a) {
    // Stays empty when no handle refers to the attribute; it is then removed and nothing is left
    // to return.
    pugi::xml_attribute moved;
    if (hasRef(a.internal_object())) {
      // Pugixml has no move for attributes, so name and value are copied to the holder. The
      // handles and the namespace record must follow before the original is removed below, since
      // its address is their key.
      moved = holder.append_attribute(a.name());
      moved.set_value(a.value());
      rekey(a.internal_object(), moved.internal_object(), holder.internal_object(), moved.internal_object());
    } else {
      ns.erase(a.internal_object());
    }
    owner.remove_attribute(a);
    return moved;
  }

  // Frees parked nodes and attributes nobody refers to any more.
  void collect(pugi::xml_node_struct* n, pugi::xml_attribute_struct* a) {
    pugi::xml_node node(n);
    if (a) {
      if (node == holder) {
        ns.erase(a);
        holder.remove_attribute(pugi::xml_attribute(a));
      }
      return;
    }
    // Nodes in the main document or in a retired one belong to their document and stay. For a
    // parked node the climb that follows finds the top of its parked tree, and the whole tree is
    // freed only when no handle is left anywhere in it.
    if (node.root() != parkRoot() || node == parkRoot()) return;
    while (node.parent() != parkRoot()) node = node.parent();
    if (!subtreeReferenced(node)) {
      forgetTree(node);
      FreeSubtree(node);
    }
  }

  // Namespace URI bound to prefix at node (walking xmlns declarations and the
  // URIs elements were created with).
  std::string resolve(pugi::xml_node n, std::string_view prefix) const {
    // Looks outward from n and takes the nearest binding. For prefix "a" it reads the attribute
    // "xmlns:a", for an empty prefix "xmlns". On each element an explicit declaration is preferred
    // to the URI given at creation, and that URI counts only if the element carries the same
    // prefix. An unbound prefix gives an empty string.
    if (prefix == "xml") return kXmlUri;
    if (prefix == "xmlns") return kXmlnsUri;
    std::string attr = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    for (pugi::xml_node cur = n; cur && cur.type() == pugi::node_element; cur = cur.parent()) {
      if (pugi::xml_attribute d = cur.attribute(attr.c_str())) return d.value();
      auto it = ns.find(cur.internal_object());
      if (it != ns.end() && PrefixOf(cur.name()) == prefix) return *it->second;
    }
    return std::string();
  }

  // ---- serialisation ----
  // The declarations in force: views of the tree's attribute values and of
  // the kept URIs, which stand while the text is written.
  struct Scope {
    std::vector<std::pair<std::string_view, std::string_view>> decls;
    bool bound(std::string_view prefix, std::string_view uri) const {
      if (prefix == "xml" || prefix == "xmlns") return true;
      // Searched from the back, so that the innermost declaration of a prefix hides the outer
      // ones. A prefix found with a different URI counts as unbound and has to be declared again.
      for (auto it = decls.rbegin(); it != decls.rend(); ++it)
        if (it->first == prefix) return it->second == uri;
      // A prefix without any declaration already means "no namespace", so an empty URI needs none.
      return uri.empty();
    }
  };

  // Writes the tag up to but not including its end, which serialize adds as ">" or "/>". The
  // declarations it finds or adds are left in scope for the children, and the caller cuts them off
  // again when the element closes.
  void openTag(std::string& out, pugi::xml_node el, std::string_view elName, Scope& scope) {
    out += '<';
    out += elName;
    bool prefixedAttrs = false;  // attributes that may carry a namespace
    for (pugi::xml_attribute a = el.first_attribute(); a; a = a.next_attribute()) {
      std::string_view name = a.name();
      std::string_view value = a.value();
      // The attributes are read through before anything is declared, so that a declaration written
      // on this very element is known first and is not written twice.
      if (name == "xmlns") scope.decls.emplace_back(std::string_view(), value);
      else if (name.substr(0, 6) == "xmlns:") scope.decls.emplace_back(name.substr(6), value);
      else if (name.find(':') != std::string_view::npos) prefixedAttrs = true;
      out += ' ';
      out += name;
      out += "=\"";
      EscapeAttr(out, value);
      out += '"';
    }
    auto declare = [&](std::string_view prefix, std::string_view uri) {
      // An element "a:x" created with URI "u" and no binding in force is written with xmlns:a="u".
      // The pair then goes into the scope, so a child "a:y" with the same URI is written without
      // one.
      if (scope.bound(prefix, uri)) return;
      std::string attr = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
      if (el.attribute(attr.c_str())) return;  // an explicit declaration stands
      out += ' ';
      out += attr;
      out += "=\"";
      EscapeAttr(out, uri);
      out += '"';
      scope.decls.emplace_back(prefix, uri);
    };
    auto it = ns.find(el.internal_object());
    if (it != ns.end()) declare(PrefixOf(elName), *it->second);
    if (!prefixedAttrs) return;
    for (pugi::xml_attribute a = el.first_attribute(); a; a = a.next_attribute()) {
      std::string_view prefix = PrefixOf(a.name());
      // An attribute without a prefix is in no namespace, whatever the default namespace is, so
      // there is nothing to declare for it. Attributes named "xmlns:..." are declarations
      // themselves.
      if (prefix.empty() || prefix == "xmlns") continue;
      auto at = ns.find(a.internal_object());
      if (at != ns.end()) declare(prefix, *at->second);
    }
  }

  void leaf(std::string& out, pugi::xml_node n) {
    switch (n.type()) {
      case pugi::node_pcdata: EscapeText(out, n.value()); break;
      case pugi::node_cdata: {
        std::string_view v = n.value();
        out += "<![CDATA[";
        size_t p;
        while ((p = v.find("]]>")) != std::string_view::npos) {
          // "]]>" may not occur inside a section, so it is split between two. For "x]]>y", p is 1:
          // "x]]" ends the first section and ">y" goes into the next, giving
          // <![CDATA[x]]]]><![CDATA[>y]]>, which reads back as the same text.
          out.append(v.substr(0, p + 2));
          out += "]]><![CDATA[";
          v = v.substr(p + 2);
        }
        out.append(v);
        out += "]]>";
        break;
      }
      case pugi::node_comment:
        out += "<!--";
        out += n.value();
        out += "-->";
        break;
      case pugi::node_pi:
        out += "<?";
        out += n.name();
        // An empty value is written without the space, as in "<?name?>".
        if (*n.value()) {
          out += ' ';
          out += n.value();
        }
        out += "?>";
        break;
      default: break;
    }
  }

  // Serialises the subtree at top; declarations in force above it are known.
  void serialize(std::string& out, pugi::xml_node top) {
    Scope scope;
    if (top.type() != pugi::node_element) {
      // Nodes other than elements write no namespace declarations, so the ancestors need not be
      // looked at.
      leaf(out, top);
      return;
    }
    // Declarations made by the ancestors.
    std::vector<pugi::xml_node> anc;
    for (pugi::xml_node p = top.parent(); p && p.type() == pugi::node_element; p = p.parent()) anc.push_back(p);
    // The ancestors were gathered from the inside out and are read back from the outermost, so the
    // nearest one's declarations end up last, where Scope::bound looks first.
    for (auto it = anc.rbegin(); it != anc.rend(); ++it) {
      for (pugi::xml_attribute a = it->first_attribute(); a; a = a.next_attribute()) {
        std::string_view name = a.name();
        if (name == "xmlns") scope.decls.emplace_back(std::string_view(), a.value());
        else if (name.substr(0, 6) == "xmlns:") scope.decls.emplace_back(name.substr(6), a.value());
      }
      auto nt = ns.find(it->internal_object());
      if (nt != ns.end()) scope.decls.emplace_back(PrefixOf(it->name()), *nt->second);
    }
    // Works as the stack of open elements: one entry is pushed for each start tag and popped with
    // its end, and cutting the scope back to it drops that element's declarations. The walk keeps
    // no call stack, so deep trees are no problem.
    std::vector<size_t> marks;  // scope size before each open element
    pugi::xml_node cur = top;
    while (cur) {
      if (cur.type() == pugi::node_element) {
        marks.push_back(scope.decls.size());
        openTag(out, cur, cur.name(), scope);
        if (cur.first_child()) {
          out += '>';
          cur = cur.first_child();
          continue;
        }
        out += "/>";
        // An element without children closes at once, so its declarations must go before the next
        // sibling is written.
        scope.decls.resize(marks.back());
        marks.pop_back();
      } else {
        leaf(out, cur);
      }
      // Close finished elements going up.
      while (cur != top && !cur.next_sibling()) {
        cur = cur.parent();
        out += "</";
        out += cur.name();
        out += '>';
        scope.decls.resize(marks.back());
        marks.pop_back();
      }
      if (cur == top) break;
      cur = cur.next_sibling();
    }
  }

  std::string documentText() {
    // The text is built in one buffer, made at the size of the last
    // document written on this thread (callers write documents of one kind
    // again and again), so that it is seldom grown and copied.
    static thread_local size_t lastSize = 0;
    std::string out;
    // The remembered size is capped at 4 MiB, so that one very large document does not make the
    // later ones on this thread reserve as much. Longer texts still grow the buffer as needed.
    out.reserve(std::min<size_t>(lastSize, kMaxReserve));
    for (pugi::xml_node c : mainRoot().children()) {
      serialize(out, c);
      out += "\r\n";
    }
    lastSize = out.size();
    return out;
  }
  static constexpr size_t kMaxReserve = size_t(4) << 20;

  // ---- loading ----
  void setError(HRESULT code, std::string_view reason, std::string_view text, ptrdiff_t offset) {
    error = ParseError();
    error.errorCode = code;
    error.reason = U16(reason);
    // With a negative offset or one past the end, code and reason are set and the position fields
    // keep their defaults. An offset equal to the size is allowed and points just after the last
    // byte.
    if (offset >= 0 && static_cast<size_t>(offset) <= text.size()) {
      size_t off = static_cast<size_t>(offset);
      size_t lineStart = 0;
      LONG line = 1;
      for (size_t i = 0; i < off; ++i)
        if (text[i] == '\n') {
          ++line;
          lineStart = i + 1;
        }
      size_t lineEnd = text.find('\n', lineStart);
      if (lineEnd == std::string_view::npos) lineEnd = text.size();
      // At most 200 bytes of the line are quoted, since a document written without line breaks is
      // one line.
      std::string_view src = text.substr(lineStart, std::min<size_t>(lineEnd - lineStart, 200));
      if (!src.empty() && src.back() == '\r') src.remove_suffix(1);
      error.line = line;
      error.linepos = static_cast<LONG>(off - lineStart + 1);
      error.filepos = static_cast<LONG>(off);
      error.srcText = U16(src);
    }
  }

  // Replaces the content; keeps the old one alive while handles refer to it.
  void retireMain(std::unique_ptr<pugi::xml_document> fresh) {
    pugi::xml_node oldRoot = mainRoot();
    bool referenced = false;
    for (auto& [key, w] : refs) {
      auto live = w.lock();
      // The document's own handle is left out of the count because it moves to the new root below.
      // For an attribute handle n is the owning element, so handles on attributes of the old
      // content count as well.
      if (live && live->n != oldRoot.internal_object() && pugi::xml_node(live->n).root() == oldRoot) {
        referenced = true;
        break;
      }
    }
    // When handles remain, the namespace records must stay too, because those handles still ask
    // for their URIs.
    if (!referenced)
      for (pugi::xml_node c : oldRoot.children()) forgetTree(c);
    // The old document is held in a local until the end, so its root address is still good for
    // rekey. After that the Document handles stand for the fresh content, and an unreferenced old
    // document is freed on return.
    std::unique_ptr<pugi::xml_document> old = std::move(main);
    main = std::move(fresh);
    rekey(oldRoot.internal_object(), mainRoot().internal_object(), mainRoot().internal_object(), nullptr);
    if (referenced) retired.push_back(std::move(old));
  }

  // Parses into a fresh document and swaps it in only when every check has passed. On each failure
  // an empty document takes the place of the old content and error tells why, so a failed load
  // does not leave the previous document showing.
  bool parse(std::string_view bytes, std::string_view url) {
    std::string converted;
    std::string_view text = bytes;
    const BYTE* b = reinterpret_cast<const BYTE*>(bytes.data());
    size_t n = bytes.size();
    // A UTF-16 byte order mark is cut off before the conversion. Without one, a leading '<' beside
    // a zero byte gives the order away: 3C 00 3F 00 is little-endian, 00 3C 00 3F big-endian. The
    // test for a non-zero neighbour keeps UTF-32 out of these branches.
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
      converted = Utf16BytesToUtf8(b + 2, n - 2, b[0] == 0xFE);
      text = converted;
    } else if (n >= 4 && b[0] == '<' && b[1] == 0 && b[2] != 0 && b[3] == 0) {
      converted = Utf16BytesToUtf8(b, n, false);
      text = converted;
    } else if (n >= 4 && b[0] == 0 && b[1] == '<' && b[2] == 0 && b[3] != 0) {
      converted = Utf16BytesToUtf8(b, n, true);
      text = converted;
    }
    // Once the bytes are known to be UTF-8, pugixml is told so and does not go by the encoding
    // named in the declaration, which for a converted text still says what the source was. In
    // other cases it works the encoding out itself.
    bool utf8 = !converted.empty();
    if (!utf8 && n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
      text = bytes.substr(3);
      utf8 = true;
    }
    // The fragment flag also makes pugixml accept a document without an element, so the element
    // count after the loop has to refuse it.
    unsigned opts = pugi::parse_default | pugi::parse_pi | pugi::parse_comments | pugi::parse_declaration |
                    pugi::parse_fragment;  // keeps text at top level, so it can be refused
    if (preserveWhiteSpace) opts |= pugi::parse_ws_pcdata;
    auto fresh = std::make_unique<pugi::xml_document>();
    pugi::xml_parse_result r =
        fresh->load_buffer(text.data(), text.size(), opts, utf8 ? pugi::encoding_utf8 : pugi::encoding_auto);
    error = ParseError();
    // Set again after each setError below, because setError starts from an empty ParseError and so
    // clears the url.
    error.url = U16(url);
    if (!r) {
      HRESULT code = r.status == pugi::status_out_of_memory ? E_OUTOFMEMORY
                     : r.status == pugi::status_no_document_element ? XML_E_NO_ROOT
                                                                     : XML_E_PARSE;
      setError(code, r.description(), text, r.offset);
      error.url = U16(url);
      retireMain(std::make_unique<pugi::xml_document>());
      return false;
    }
    // The document must hold exactly one element and no text at top level.
    int elements = 0;
    pugi::xml_node c = fresh->first_child();
    while (c) {
      // Read before the switch, since several of its branches remove c.
      pugi::xml_node next = c.next_sibling();
      switch (c.type()) {
        case pugi::node_element:
          if (++elements > 1) {
            setError(XML_E_MULTIPLE_ROOTS, "Only one top level element is allowed in an XML document.", text,
                     c.offset_debug());
            error.url = U16(url);
            retireMain(std::make_unique<pugi::xml_document>());
            return false;
          }
          break;
        case pugi::node_pcdata:
        case pugi::node_cdata:
          // White space between top-level nodes is dropped even when the document keeps white
          // space, as the DOM allows no text there.
          if (IsWhitespace(c.value())) {
            fresh->remove_child(c);
            break;
          }
          {
            // The node begins with any white space before the offending text, so the position is
            // moved on to the first character that is really wrong.
            ptrdiff_t at = c.offset_debug();
            while (at >= 0 && static_cast<size_t>(at) < text.size() && IsWhitespace(text.substr(at, 1))) ++at;
            setError(XML_E_MULTIPLE_ROOTS, "Invalid at the top level of the document.", text, at);
          }
          error.url = U16(url);
          retireMain(std::make_unique<pugi::xml_document>());
          return false;
        case pugi::node_declaration: {
          // Kept as the processing instruction "xml", as the DOM shows it.
          std::string data;
          // The declaration's attributes become one string, such as version="1.0"
          // encoding="UTF-8", which save later searches for the encoding.
          for (pugi::xml_attribute a : c.attributes()) {
            if (!data.empty()) data += ' ';
            data += a.name();
            data += "=\"";
            data += a.value();
            data += '"';
          }
          // Put in front of the old declaration before that is removed, so the instruction keeps
          // its place. save looks for it as the first child.
          pugi::xml_node pi = fresh->insert_child_before(pugi::node_pi, c);
          pi.set_name("xml");
          pi.set_value(data.c_str());
          fresh->remove_child(c);
          break;
        }
        case pugi::node_doctype: fresh->remove_child(c); break;
        default: break;
      }
      c = next;
    }
    if (elements == 0) {
      setError(XML_E_NO_ROOT, "XML document must have a top level element.", text,
               static_cast<ptrdiff_t>(text.size()));
      error.url = U16(url);
      retireMain(std::make_unique<pugi::xml_document>());
      return false;
    }
    retireMain(std::move(fresh));
    return true;
  }
};

// Runs when the last Node for an object goes. The doc member is released only after this body, so
// the document is still there while it is used. n and a name the object's present place, because
// rekey keeps them up to date.
NodeRef::~NodeRef() {
  if (!doc) return;
  auto it = doc->refs.find(key());
  // The entry is erased only if it has expired: a live one under this key belongs to a newer
  // NodeRef for the same address. The node is then offered to collect, which frees it if it was
  // only parked.
  if (it != doc->refs.end() && it->second.expired()) {
    doc->refs.erase(it);
    doc->collect(n, a);
  }
}

namespace {

// Windows-form paths map under the machine root; host paths stand as they are.
std::filesystem::path HostPath(const std::u16string& path) { return zv::MapPath(std::u16string_view(path)); }

}  // namespace

// ---- ParseError -------------------------------------------------------------

HRESULT ParseError::get_errorCode(LONG* out) const {
  if (!out) return E_POINTER;
  *out = errorCode;
  return S_OK;
}
HRESULT ParseError::get_reason(std::u16string* out) const {
  if (!out) return E_POINTER;
  *out = reason;
  return S_OK;
}
HRESULT ParseError::get_line(LONG* out) const {
  if (!out) return E_POINTER;
  *out = line;
  return S_OK;
}
HRESULT ParseError::get_linepos(LONG* out) const {
  if (!out) return E_POINTER;
  *out = linepos;
  return S_OK;
}
HRESULT ParseError::get_srcText(std::u16string* out) const {
  if (!out) return E_POINTER;
  *out = srcText;
  return S_OK;
}

// ---- Node -------------------------------------------------------------------

namespace {

// The raw pugixml handles behind a NodeRef at one moment. place, detach, detachAttr and rekey may
// move the object and free the old copy, so a View taken before such a call must not be used for
// that object afterwards; take a new one with V.
struct View {
  DocImpl* d = nullptr;
  pugi::xml_node n;
  pugi::xml_attribute a;
  bool isAttr() const { return bool(a); }
  bool isElement() const { return !a && n.type() == pugi::node_element; }
  // Also true for the roots of the park and of retired documents, which is why callers that mean
  // the visible document ask isMainRoot as well.
  bool isDocument() const { return !a && n.type() == pugi::node_document; }
};

// An empty handle gives a View whose d is null, which TypeOf reports as NODE_INVALID and
// CheckInsert refuses.
View V(const std::shared_ptr<NodeRef>& r) {
  View v;
  if (!r) return v;
  v.d = r->doc.get();
  v.n = pugi::xml_node(r->n);
  v.a = pugi::xml_attribute(r->a);
  return v;
}

DOMNodeType TypeOf(const View& v) {
  if (!v.d) return NODE_INVALID;
  // Must come before the switch: for an attribute, n is the owning element and would be reported
  // as an element.
  if (v.a) return NODE_ATTRIBUTE;
  switch (v.n.type()) {
    case pugi::node_element: return NODE_ELEMENT;
    case pugi::node_pcdata: return NODE_TEXT;
    case pugi::node_cdata: return NODE_CDATA_SECTION;
    case pugi::node_pi: return NODE_PROCESSING_INSTRUCTION;
    case pugi::node_comment: return NODE_COMMENT;
    case pugi::node_document: return NODE_DOCUMENT;
    default: return NODE_INVALID;
  }
}

template <class T>
HRESULT SetOut(T* out, T value, HRESULT hr) {
  *out = std::move(value);
  return hr;
}

// Descendant text of a subtree, in document order.
std::string TextOf(pugi::xml_node top) {
  std::string s;
  DocImpl::Walk(top, [&](pugi::xml_node n) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) s += n.value();
  });
  return s;
}

}  // namespace

bool Node::operator==(const Node& o) const {
  // Two empty handles are equal, and an empty one differs from any other. Otherwise the same
  // object is meant, not equal content.
  if (!ref_ || !o.ref_) return !ref_ && !o.ref_;
  return ref_->doc == o.ref_->doc && ref_->n == o.ref_->n && ref_->a == o.ref_->a;
}

HRESULT Node::get_nodeType(DOMNodeType* out) const {
  if (!out) return E_POINTER;
  if (!ref_) return E_FAIL;
  *out = TypeOf(V(ref_));
  return S_OK;
}

HRESULT Node::get_nodeName(std::u16string* out) const {
  if (!out) return E_POINTER;
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  View v = V(ref_);
  switch (TypeOf(v)) {
    case NODE_ATTRIBUTE: *out = U16(v.a.name()); break;
    case NODE_ELEMENT:
    case NODE_PROCESSING_INSTRUCTION: *out = U16(v.n.name()); break;
    case NODE_TEXT: *out = u"#text"; break;
    case NODE_CDATA_SECTION: *out = u"#cdata-section"; break;
    case NODE_COMMENT: *out = u"#comment"; break;
    case NODE_DOCUMENT: *out = u"#document"; break;
    default: return E_FAIL;
  }
  return S_OK;
  ZV_XML_GUARD_END
}

HRESULT Node::get_baseName(std::u16string* out) const {
  if (!out) return E_POINTER;
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  View v = V(ref_);
  DOMNodeType t = TypeOf(v);
  if (t == NODE_ATTRIBUTE) *out = U16(LocalOf(v.a.name()));
  else if (t == NODE_ELEMENT || t == NODE_PROCESSING_INSTRUCTION) *out = U16(LocalOf(v.n.name()));
  else out->clear();
  return S_OK;
  ZV_XML_GUARD_END
}

HRESULT Node::get_prefix(std::u16string* out) const {
  if (!out) return E_POINTER;
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  View v = V(ref_);
  DOMNodeType t = TypeOf(v);
  if (t == NODE_ATTRIBUTE) *out = U16(PrefixOf(v.a.name()));
  else if (t == NODE_ELEMENT) *out = U16(PrefixOf(v.n.name()));
  else out->clear();
  return S_OK;
  ZV_XML_GUARD_END
}

HRESULT Node::get_namespaceURI(std::u16string* out) const {
  if (!out) return E_POINTER;
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  View v = V(ref_);
  out->clear();
  void* key = ref_->key();
  // The URI given at creation is asked first, under the attribute's or the node's own address.
  // Only parsed nodes and those created without a URI go on to search the declarations.
  auto it = v.d->ns.find(key);
  if (it != v.d->ns.end()) {
    *out = U16(*it->second);
    return S_OK;
  }
  if (v.isAttr()) {
    std::string_view name = v.a.name();
    // A prefixed attribute on the holder has no element from which its prefix could be resolved,
    // so its URI stays empty. So does that of an attribute without a prefix, as the default
    // namespace does not reach attributes.
    if (name == "xmlns" || PrefixOf(name) == "xmlns") *out = U16(kXmlnsUri);
    else if (!PrefixOf(name).empty() && v.n != v.d->holder) *out = U16(v.d->resolve(v.n, PrefixOf(name)));
  } else if (v.isElement()) {
    *out = U16(v.d->resolve(v.n, PrefixOf(v.n.name())));
  }
  return S_OK;
  ZV_XML_GUARD_END
}

HRESULT Node::get_nodeValue(std::u16string* out) const {
  if (!out) return E_POINTER;
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  View v = V(ref_);
  if (v.isAttr()) return SetOut(out, U16(v.a.value()), S_OK);
  if (v.isElement() || v.isDocument()) return SetOut(out, std::u16string(), S_FALSE);
  return SetOut(out, U16(v.n.value()), S_OK);
  ZV_XML_GUARD_END
}

HRESULT Node::put_nodeValue(const std::u16string& value) {
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  View v = V(ref_);
  std::string s = U8(value);
  // Attribute values skip the ValueFits test because whatever they hold is escaped when written.
  if (v.isAttr()) return v.a.set_value(s.c_str()) ? S_OK : E_FAIL;
  if (v.isElement() || v.isDocument()) return E_FAIL;
  if (!ValueFits(v.n.type(), s)) return E_INVALIDARG;
  return v.n.set_value(s.c_str()) ? S_OK : E_FAIL;
  ZV_XML_GUARD_END
}

HRESULT Node::get_text(std::u16string* out) const {
  if (!out) return E_POINTER;
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  View v = V(ref_);
  if (v.isAttr()) {
    *out = U16(v.a.value());
    return S_OK;
  }
  // For an element or the document the text of all descendants is joined; comments and processing
  // instructions below it add nothing.
  std::string t = v.isElement() || v.isDocument() ? TextOf(v.n) : std::string(v.n.value());
  // Text of elements, text and CDATA nodes comes without surrounding
  // whitespace unless the document keeps whitespace.
  auto type = v.n.type();
  if (!v.d->preserveWhiteSpace && type != pugi::node_comment && type != pugi::node_pi) {
    // "  a b \r\n" gives "a b": only the ends are cut, inner white space stays. For a text of
    // nothing but white space b is npos and the result is empty. Attribute values have returned
    // above and come untrimmed.
    size_t b = t.find_first_not_of(" \t\r\n");
    size_t e = t.find_last_not_of(" \t\r\n");
    t = b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
  }
  *out = U16(t);
  return S_OK;
  ZV_XML_GUARD_END
}

HRESULT Node::put_text(const std::u16string& text) {
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  View v = V(ref_);
  std::string s = U8(text);
  if (v.isAttr()) return v.a.set_value(s.c_str()) ? S_OK : E_FAIL;
  if (v.isDocument()) return E_FAIL;
  if (!v.isElement()) {
    if (!ValueFits(v.n.type(), s)) return E_INVALIDARG;
    return v.n.set_value(s.c_str()) ? S_OK : E_FAIL;
  }
  while (pugi::xml_node c = v.n.first_child()) v.d->detach(c);
  if (!s.empty()) {
    pugi::xml_node t = v.n.append_child(pugi::node_pcdata);
    if (!t || !t.set_value(s.c_str())) return E_FAIL;
  }
  return S_OK;
  ZV_XML_GUARD_END
}

HRESULT Node::get_xml(std::u16string* out) const {
  if (!out) return E_POINTER;
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  View v = V(ref_);
  std::string s;
  if (v.isAttr()) {
    s = v.a.name();
    s += "=\"";
    EscapeAttr(s, v.a.value());
    s += '"';
  } else if (v.isDocument()) {
    // Only the visible document has a text; another root gives an empty string.
    if (v.d->isMainRoot(v.n)) s = v.d->documentText();
  } else {
    v.d->serialize(s, v.n);
  }
  *out = U16(s);
  return S_OK;
  ZV_XML_GUARD_END
}

namespace {

// A step from a node to one of its relatives: S_FALSE and an empty node where
// the step finds none.
template <class Step>
HRESULT StepTo(const std::shared_ptr<NodeRef>& ref, Node* out, Step step) {
  if (!out) return E_POINTER;
  *out = Node();
  if (!ref) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  View v = V(ref);
  *out = v.d->wrap(step(v));
  return *out ? S_OK : S_FALSE;
  ZV_XML_GUARD_END
}

// Children and siblings of nodes that hang in the park are not shown.
bool InShownTree(const View& v) {
  // The nodes at the top of the park are siblings for pugixml only. Their parent is a document
  // root other than the main one, so they fail this test and show no siblings.
  return !v.isAttr() && (v.n.parent().type() == pugi::node_element || v.d->isMainRoot(v.n.parent()));
}

bool ShowsChildren(const View& v) { return !v.isAttr() && (!v.isDocument() || v.d->isMainRoot(v.n)); }

}  // namespace

HRESULT Node::get_parentNode(Node* out) const {
  return StepTo(ref_, out, [](const View& v) {
    if (v.isAttr() || v.isDocument()) return pugi::xml_node();
    pugi::xml_node p = v.n.parent();
    // A node at the top level of the park answers as having no parent, which is how the DOM shows
    // a removed or newly created node.
    return p.type() == pugi::node_element || v.d->isMainRoot(p) ? p : pugi::xml_node();
  });
}

HRESULT Node::get_firstChild(Node* out) const {
  return StepTo(ref_, out, [](const View& v) { return ShowsChildren(v) ? v.n.first_child() : pugi::xml_node(); });
}

HRESULT Node::get_lastChild(Node* out) const {
  return StepTo(ref_, out, [](const View& v) { return ShowsChildren(v) ? v.n.last_child() : pugi::xml_node(); });
}

HRESULT Node::get_nextSibling(Node* out) const {
  return StepTo(ref_, out, [](const View& v) { return InShownTree(v) ? v.n.next_sibling() : pugi::xml_node(); });
}

HRESULT Node::get_previousSibling(Node* out) const {
  return StepTo(ref_, out, [](const View& v) { return InShownTree(v) ? v.n.previous_sibling() : pugi::xml_node(); });
}

HRESULT Node::get_childNodes(NodeList* out) const {
  if (!out) return E_POINTER;
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  View v = V(ref_);
  // The list is a snapshot: it holds a handle to each child of this moment, and later changes to
  // the tree do not alter its length. The handles also keep the nodes alive if they are removed.
  auto items = std::make_shared<std::vector<Node>>();
  if (ShowsChildren(v))
    for (pugi::xml_node c : v.n.children()) items->push_back(v.d->wrap(c));
  out->items_ = std::move(items);
  out->pos_ = 0;
  return S_OK;
  ZV_XML_GUARD_END
}

HRESULT Node::hasChildNodes(VARIANT_BOOL* out) const {
  if (!out) return E_POINTER;
  if (!ref_) return E_FAIL;
  View v = V(ref_);
  bool has = ShowsChildren(v) && v.n.first_child();
  *out = has ? VARIANT_TRUE : VARIANT_FALSE;
  return has ? S_OK : S_FALSE;
}

HRESULT Node::get_ownerDocument(Document* out) const {
  if (!out) return E_POINTER;
  *out = Document();
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  View v = V(ref_);
  if (v.isDocument() && v.d->isMainRoot(v.n)) return S_FALSE;
  Node d = v.d->wrap(v.d->mainRoot());
  *out = Document(d.ref_);
  return S_OK;
  ZV_XML_GUARD_END
}

namespace {

// Whether a node of type t (the node self when it is placed already, else a
// new one) may go under parent: an element, or the document itself, which
// takes no text and one document element. E_FAIL when it may not.
HRESULT CheckParentTakes(const View& parent, pugi::xml_node_type t, pugi::xml_node self) {
  if (parent.isElement()) return S_OK;
  if (!parent.isDocument() || !parent.d->isMainRoot(parent.n)) return E_FAIL;
  if (t == pugi::node_pcdata || t == pugi::node_cdata) return E_FAIL;
  if (t == pugi::node_element)
    for (pugi::xml_node c : parent.n.children())
      if (c.type() == pugi::node_element && c != self) return E_FAIL;  // one document element
  return S_OK;
}

// Checks shared by appendChild, insertBefore and replaceChild.
HRESULT CheckInsert(const View& parent, const View& child) {
  if (!parent.d || !child.d) return E_INVALIDARG;
  if (parent.d != child.d) return E_INVALIDARG;  // nodes of another document
  if (child.isAttr() || child.isDocument()) return E_INVALIDARG;
  if (HRESULT hr = CheckParentTakes(parent, child.n.type(), child.n); FAILED(hr)) return hr;
  // A node cannot go below itself.
  for (pugi::xml_node p = parent.n; p; p = p.parent())
    if (p == child.n) return E_FAIL;
  return S_OK;
}


}  // namespace

HRESULT Node::insertBefore(const Node& child, const Node& refChild, Node* outNode) {
  if (outNode) *outNode = Node();
  if (!ref_) return E_FAIL;
  if (!child.ref_) return E_INVALIDARG;
  ZV_XML_GUARD_BEGIN
  View p = V(ref_), c = V(child.ref_), r = V(refChild.ref_);
  HRESULT hr = CheckInsert(p, c);
  if (FAILED(hr)) return hr;
  pugi::xml_node before;
  if (refChild.ref_) {
    // The reference node must be a direct child of this node; one that lies deeper is refused.
    if (r.d != p.d || r.isAttr() || r.n.parent() != p.n) return E_INVALIDARG;
    before = r.n;
  }
  // Putting a node before itself changes nothing, so it is answered here and place is not asked to
  // move a node relative to itself. With no reference node, before is empty and cannot equal the
  // child.
  if (before == c.n) {
    if (outNode) *outNode = child;
    return S_OK;
  }
  pugi::xml_node placed = p.d->place(c.n, p.n, before);
  if (!placed) return E_FAIL;
  // Wrapping the returned node is needed because c.n may have been freed when the node came from
  // the park. The child's handle has followed it, so both stand for the same object.
  if (outNode) *outNode = p.d->wrap(placed);
  return S_OK;
  ZV_XML_GUARD_END
}

HRESULT Node::appendChild(const Node& child, Node* outNode) { return insertBefore(child, Node(), outNode); }

HRESULT Node::removeChild(const Node& child, Node* outOld) {
  if (outOld) *outOld = Node();
  if (!ref_) return E_FAIL;
  if (!child.ref_) return E_INVALIDARG;
  ZV_XML_GUARD_BEGIN
  View p = V(ref_), c = V(child.ref_);
  if (p.d != c.d || c.isAttr() || c.isDocument() || c.n.parent() != p.n || p.isAttr()) return E_INVALIDARG;
  if (p.n == p.d->parkRoot()) return E_INVALIDARG;
  // The caller's own handle refers to the child, so detach parks it and does not free it; outOld
  // and child stay usable.
  p.d->detach(c.n);
  if (outOld) *outOld = child;
  return S_OK;
  ZV_XML_GUARD_END
}

HRESULT Node::replaceChild(const Node& newChild, const Node& oldChild, Node* outOld) {
  if (outOld) *outOld = Node();
  if (!ref_) return E_FAIL;
  if (!newChild.ref_ || !oldChild.ref_) return E_INVALIDARG;
  ZV_XML_GUARD_BEGIN
  View p = V(ref_), n = V(newChild.ref_), o = V(oldChild.ref_);
  if (o.d != p.d || o.isAttr() || o.isDocument() || o.n.parent() != p.n) return E_INVALIDARG;
  // Must be settled first: otherwise the node would be placed before itself and then detached.
  if (newChild == oldChild) {
    if (outOld) *outOld = oldChild;
    return S_OK;
  }
  HRESULT hr = CheckInsert(p, n);
  // Replacing the document element with another element is allowed.
  if (hr == E_FAIL && p.isDocument() && o.n.type() == pugi::node_element && n.n.type() == pugi::node_element) {
    for (pugi::xml_node q = p.n; q; q = q.parent())
      if (q == n.n) return E_FAIL;
    hr = S_OK;
  }
  if (FAILED(hr)) return hr;
  // The new node goes in first because the old one marks the position. A new node that comes from
  // below the old one is also lifted out before the old one is parked or freed.
  if (!p.d->place(n.n, p.n, o.n)) return E_FAIL;
  p.d->detach(o.n);
  if (outOld) *outOld = oldChild;
  return S_OK;
  ZV_XML_GUARD_END
}

HRESULT Node::cloneNode(VARIANT_BOOL deep, Node* out) const {
  if (!out) return E_POINTER;
  *out = Node();
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  View v = V(ref_);
  DocImpl* d = v.d;
  if (v.isAttr()) {
    // The copy goes onto the holder, as no element owns it yet, and shares the URI record of the
    // original. The handle returned below is what keeps it there.
    pugi::xml_attribute a = d->holder.append_attribute(v.a.name());
    a.set_value(v.a.value());
    auto it = d->ns.find(v.a.internal_object());
    if (it != d->ns.end()) d->ns[a.internal_object()] = it->second;
    *out = d->wrap(d->holder, a);
    return S_OK;
  }
  if (v.isDocument()) {
    Document copy = Document::Create();
    DocImpl* cd = copy.impl();
    cd->preserveWhiteSpace = d->preserveWhiteSpace;
    // A shallow clone of the document is an empty document that keeps only the white space
    // setting.
    if (deep && d->isMainRoot(v.n)) {
      for (pugi::xml_node c : v.n.children()) {
        pugi::xml_node cc = cd->mainRoot().append_copy(c);
        // Namespace records are keyed per document: carry them over.
        pugi::xml_node s = c, t = cc;
        // copyNs works within one DocImpl, while here the records are read from this document and
        // written to the new one, with the same paired steps through both trees.
        while (s && t) {
          auto it = d->ns.find(s.internal_object());
          if (it != d->ns.end()) cd->ns[t.internal_object()] = it->second;
          pugi::xml_attribute sa = s.first_attribute(), ta = t.first_attribute();
          for (; sa && ta; sa = sa.next_attribute(), ta = ta.next_attribute()) {
            auto at = d->ns.find(sa.internal_object());
            if (at != d->ns.end()) cd->ns[ta.internal_object()] = at->second;
          }
          if (s.first_child()) {
            s = s.first_child();
            t = t.first_child();
            continue;
          }
          while (s != c && !s.next_sibling()) {
            s = s.parent();
            t = t.parent();
          }
          if (s == c) break;
          s = s.next_sibling();
          t = t.next_sibling();
        }
      }
    }
    *out = copy;
    return S_OK;
  }
  pugi::xml_node copy;
  // Only an element has anything to leave out in a shallow clone; other nodes are copied whole
  // either way. Both kinds of copy start in the park and have no parent for the caller.
  if (deep || v.n.type() != pugi::node_element) {
    copy = d->parkRoot().append_copy(v.n);
    if (!copy) return E_FAIL;
    d->copyNs(v.n, copy);
  } else {
    copy = d->parkRoot().append_child(pugi::node_element);
    copy.set_name(v.n.name());
    for (pugi::xml_attribute a : v.n.attributes()) {
      pugi::xml_attribute ca = copy.append_copy(a);
      auto it = d->ns.find(a.internal_object());
      if (it != d->ns.end()) d->ns[ca.internal_object()] = it->second;
    }
    auto it = d->ns.find(v.n.internal_object());
    if (it != d->ns.end()) d->ns[copy.internal_object()] = it->second;
  }
  *out = d->wrap(copy);
  return S_OK;
  ZV_XML_GUARD_END
}

namespace {

// The queries compiled on this thread, by their text: a reader asks the same
// few queries of every node it walks (the UI's data at a print's start
// compiles one query 209 times in 213). A query that does not compile throws
// as it did and is not kept. At most kKeptQueries, all dropped when a new one
// finds them full.
constexpr size_t kKeptQueries = 64;

// The reference is good until the next call on this thread, which may clear the table. Each thread
// has its own table, so no lock is needed.
const pugi::xpath_query& CompiledQuery(const std::string& text) {
  thread_local std::unordered_map<std::string, std::unique_ptr<pugi::xpath_query>> kept;
  auto it = kept.find(text);
  if (it != kept.end()) return *it->second;
  // Compiled before the table is touched: a query that throws leaves the kept ones as they are.
  auto compiled = std::make_unique<pugi::xpath_query>(text.c_str());
  if (kept.size() >= kKeptQueries) kept.clear();
  return *kept.emplace(text, std::move(compiled)).first->second;
}

HRESULT RunQuery(const std::shared_ptr<NodeRef>& ref, const std::u16string& query, std::vector<Node>* items,
                 bool firstOnly) {
  View v = V(ref);
  const pugi::xpath_query& compiled = CompiledQuery(U8(query));
  pugi::xpath_node ctx = v.isAttr() ? pugi::xpath_node(v.a, v.n) : pugi::xpath_node(v.n);
  pugi::xpath_node_set set = compiled.evaluate_node_set(ctx);
  // Sets need not come in document order, and without the sort firstOnly would return some match
  // and not the first one.
  set.sort();
  for (const pugi::xpath_node& x : set) {
    Node n;
    if (x.attribute()) {
      n = v.d->wrap(x.parent(), x.attribute());
    } else {
      pugi::xml_node xn = x.node();
      // A path that reaches the root from a parked or retired node finds a document node the DOM
      // does not show, so it is skipped. With firstOnly the next match is then taken.
      if (xn.type() == pugi::node_document && !v.d->isMainRoot(xn)) continue;
      n = v.d->wrap(xn);
    }
    items->push_back(n);
    if (firstOnly) break;
  }
  return S_OK;
}

}  // namespace

HRESULT Node::selectNodes(const std::u16string& query, NodeList* out) const {
  if (!out) return E_POINTER;
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  auto items = std::make_shared<std::vector<Node>>();
  HRESULT hr = RunQuery(ref_, query, items.get(), false);
  if (FAILED(hr)) return hr;
  out->items_ = std::move(items);
  out->pos_ = 0;
  return S_OK;
  ZV_XML_GUARD_END
}

HRESULT Node::selectSingleNode(const std::u16string& query, Node* out) const {
  if (!out) return E_POINTER;
  *out = Node();
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  std::vector<Node> items;
  HRESULT hr = RunQuery(ref_, query, &items, true);
  if (FAILED(hr)) return hr;
  if (items.empty()) return S_FALSE;
  *out = items.front();
  return S_OK;
  ZV_XML_GUARD_END
}

HRESULT Node::getAttribute(const std::u16string& name, std::u16string* out) const {
  if (!out) return E_POINTER;
  out->clear();
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  View v = V(ref_);
  if (!v.isElement()) return E_FAIL;
  // The name is not checked here: one that could not be set is simply not found and gives S_FALSE.
  pugi::xml_attribute a = v.n.attribute(v.d->name(name).text.c_str());
  if (!a) return S_FALSE;
  *out = U16(a.value());
  return S_OK;
  ZV_XML_GUARD_END
}

namespace {
// The element a handle stands for and an attribute name to set on it: E_FAIL
// for another kind of node, E_INVALIDARG for a name that is none.
HRESULT ElementAndName(const std::shared_ptr<NodeRef>& ref, const std::u16string& name, View* v,
                       const DocImpl::Name** n) {
  *v = V(ref);
  if (!v->isElement()) return E_FAIL;
  *n = &v->d->name(name);
  return (*n)->valid ? S_OK : E_INVALIDARG;
}
}  // namespace

HRESULT Node::setAttribute(const std::u16string& name, const std::u16string& value) {
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  View v;
  const DocImpl::Name* n = nullptr;
  if (HRESULT hr = ElementAndName(ref_, name, &v, &n); hr != S_OK) return hr;
  const char* text = n->text.c_str();
  pugi::xml_attribute a = v.n.attribute(text);
  if (!a) a = v.n.append_attribute(text);
  // An existing attribute is changed in place, so handles on it see the new value and its
  // namespace record stays.
  return a && a.set_value(U8(value).c_str()) ? S_OK : E_FAIL;
  ZV_XML_GUARD_END
}

HRESULT Node::setAttributeNS(const std::u16string& name, const std::u16string& namespaceURI,
                             const std::u16string& value) {
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  View v;
  const DocImpl::Name* n = nullptr;
  if (HRESULT hr = ElementAndName(ref_, name, &v, &n); hr != S_OK) return hr;
  DocImpl* d = v.d;
  const std::string text = n->text;  // the table's entry may be reused below
  pugi::xml_attribute a = v.n.attribute(text.c_str());
  // Only an attribute somebody holds takes the long way; the usual case is changed in place below,
  // without creating a node first.
  if (a && d->hasRef(a.internal_object())) {
    // The attribute it replaces lives on for its handles, detached: made as a
    // node and set.
    Document doc(d->wrap(d->mainRoot()).ref_);
    Node attr;
    HRESULT hr = doc.createNode(NODE_ATTRIBUTE, name, namespaceURI, &attr);
    if (hr != S_OK) return hr;
    hr = attr.put_nodeValue(value);
    if (hr != S_OK) return hr;
    return setAttributeNode(attr);
  }
  if (!a) a = v.n.append_attribute(text.c_str());
  if (!a || !a.set_value(U8(value).c_str())) return E_FAIL;
  if (namespaceURI.empty())
    d->ns.erase(a.internal_object());
  else
    d->ns[a.internal_object()] = d->intern(namespaceURI);
  return S_OK;
  ZV_XML_GUARD_END
}

HRESULT Node::removeAttribute(const std::u16string& name) {
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  View v = V(ref_);
  if (!v.isElement()) return E_FAIL;
  pugi::xml_attribute a = v.n.attribute(v.d->name(name).text.c_str());
  if (!a) return S_FALSE;
  v.d->detachAttr(v.n, a);
  return S_OK;
  ZV_XML_GUARD_END
}

HRESULT Node::getAttributeNode(const std::u16string& name, Node* out) const {
  if (!out) return E_POINTER;
  *out = Node();
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  View v = V(ref_);
  if (!v.isElement()) return E_FAIL;
  pugi::xml_attribute a = v.n.attribute(v.d->name(name).text.c_str());
  if (!a) return S_FALSE;
  *out = v.d->wrap(v.n, a);
  return S_OK;
  ZV_XML_GUARD_END
}

HRESULT Node::setAttributeNode(const Node& attr, Node* outOld) {
  if (outOld) *outOld = Node();
  if (!ref_) return E_FAIL;
  if (!attr.ref_) return E_INVALIDARG;
  ZV_XML_GUARD_BEGIN
  View v = V(ref_), a = V(attr.ref_);
  if (!v.isElement()) return E_FAIL;
  if (a.d != v.d || !a.isAttr()) return E_INVALIDARG;
  if (a.n == v.n) return S_OK;       // already this element's
  if (a.n != v.d->holder) return E_FAIL;  // attached to another element
  // The NodeRef has to be there for rekey to turn from the holder onto the element. Without a
  // handle, collect would free the attribute on the holder while it is still being read.
  Node keep = attr;                   // the handle must outlive the move below
  pugi::xml_attribute existing = v.n.attribute(a.a.name());
  pugi::xml_attribute placed =
      existing ? v.n.insert_attribute_before(a.a.name(), existing) : v.n.append_attribute(a.a.name());
  if (!placed || !placed.set_value(a.a.value())) return E_FAIL;
  if (existing) {
    // The replaced attribute keeps living for the caller.
    Node old = v.d->wrap(v.n, existing);
    v.d->detachAttr(v.n, existing);
    if (outOld) *outOld = old;
  }
  pugi::xml_attribute src = a.a;
  // The caller's handle and the URI record pass to the attribute on the element, and only then is
  // the copy on the holder removed.
  v.d->rekey(src.internal_object(), placed.internal_object(), v.n.internal_object(), placed.internal_object());
  v.d->holder.remove_attribute(src);
  return S_OK;
  ZV_XML_GUARD_END
}

HRESULT Node::removeAttributeNode(const Node& attr, Node* outOld) {
  if (outOld) *outOld = Node();
  if (!ref_) return E_FAIL;
  if (!attr.ref_) return E_INVALIDARG;
  ZV_XML_GUARD_BEGIN
  View v = V(ref_), a = V(attr.ref_);
  if (!v.isElement()) return E_FAIL;
  if (a.d != v.d || !a.isAttr() || a.n != v.n) return E_INVALIDARG;
  Node keep = attr;
  v.d->detachAttr(v.n, a.a);
  if (outOld) *outOld = keep;
  return S_OK;
  ZV_XML_GUARD_END
}

HRESULT Node::get_attributes(NamedNodeMap* out) const {
  if (!out) return E_POINTER;
  *out = NamedNodeMap();
  if (!ref_) return E_FAIL;
  View v = V(ref_);
  if (!v.isElement()) return S_FALSE;
  // The map holds the element and reads its attributes at each call, so unlike a NodeList it
  // follows later changes.
  out->owner_ = *this;
  out->pos_ = 0;
  return S_OK;
}

HRESULT Node::getElementsByTagName(const std::u16string& name, NodeList* out) const {
  if (!out) return E_POINTER;
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  View v = V(ref_);
  auto items = std::make_shared<std::vector<Node>>();
  if (v.isElement() || (v.isDocument() && v.d->isMainRoot(v.n))) {
    std::string n = U8(name);
    bool all = n == "*";
    DocImpl::Walk(v.n, [&](pugi::xml_node c) {
      // Compares the full name as written, prefix included: "a:x" is not found by asking for "x".
      // The starting node itself does not count, and "*" takes every element below it.
      if (c != v.n && c.type() == pugi::node_element && (all || n == c.name())) items->push_back(v.d->wrap(c));
    });
  } else if (!v.isAttr() && !v.isDocument()) {
    return E_FAIL;
  }
  out->items_ = std::move(items);
  out->pos_ = 0;
  return S_OK;
  ZV_XML_GUARD_END
}

namespace {
// The text a getter gives, or an empty text where it gives none.
std::u16string GetterText(const Node& n, HRESULT (Node::*get)(std::u16string*) const) {
  std::u16string s;
  (n.*get)(&s);
  return s;
}
}  // namespace

std::u16string Node::nodeName() const { return GetterText(*this, &Node::get_nodeName); }
std::u16string Node::baseName() const { return GetterText(*this, &Node::get_baseName); }
std::u16string Node::prefix() const { return GetterText(*this, &Node::get_prefix); }
std::u16string Node::namespaceURI() const { return GetterText(*this, &Node::get_namespaceURI); }
std::u16string Node::text() const { return GetterText(*this, &Node::get_text); }
std::u16string Node::xml() const { return GetterText(*this, &Node::get_xml); }
// A missing attribute and an empty one both give an empty text; callers that must tell them apart
// use getAttribute and its S_FALSE.
std::u16string Node::attribute(const std::u16string& name) const {
  std::u16string s;
  getAttribute(name, &s);
  return s;
}
DOMNodeType Node::nodeType() const { return TypeOf(V(ref_)); }

// ---- NodeList -----------------------------------------------------------------

HRESULT NodeList::get_length(LONG* out) const {
  if (!out) return E_POINTER;
  *out = items_ ? static_cast<LONG>(items_->size()) : 0;
  return S_OK;
}

HRESULT NodeList::get_item(LONG index, Node* out) const {
  if (!out) return E_POINTER;
  *out = Node();
  if (!items_ || index < 0 || static_cast<size_t>(index) >= items_->size()) return S_FALSE;
  *out = (*items_)[static_cast<size_t>(index)];
  return S_OK;
}

HRESULT NodeList::nextNode(Node* out) {
  if (!out) return E_POINTER;
  HRESULT hr = get_item(pos_, out);
  // The position moves only on success, so once the end is reached further calls go on answering
  // S_FALSE until reset.
  if (hr == S_OK) ++pos_;
  return hr;
}

HRESULT NodeList::reset() {
  pos_ = 0;
  return S_OK;
}

LONG NodeList::length() const { return items_ ? static_cast<LONG>(items_->size()) : 0; }

Node NodeList::item(LONG index) const {
  Node n;
  get_item(index, &n);
  return n;
}

// ---- NamedNodeMap -------------------------------------------------------------

HRESULT NamedNodeMap::get_length(LONG* out) const {
  if (!out) return E_POINTER;
  *out = 0;
  if (!owner_) return E_FAIL;
  View v = V(owner_.ref_);
  LONG n = 0;
  for (pugi::xml_attribute a = v.n.first_attribute(); a; a = a.next_attribute()) ++n;
  *out = n;
  return S_OK;
}

HRESULT NamedNodeMap::get_item(LONG index, Node* out) const {
  if (!out) return E_POINTER;
  *out = Node();
  if (!owner_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  View v = V(owner_.ref_);
  if (index < 0) return S_FALSE;
  pugi::xml_attribute a = v.n.first_attribute();
  // Walks from the first attribute each time, as pugixml keeps them in a linked list; the loop
  // ends early with an empty attribute when the index is too large.
  for (LONG i = 0; a && i < index; ++i) a = a.next_attribute();
  if (!a) return S_FALSE;
  *out = v.d->wrap(v.n, a);
  return S_OK;
  ZV_XML_GUARD_END
}

HRESULT NamedNodeMap::getNamedItem(const std::u16string& name, Node* out) const {
  if (!owner_) return E_FAIL;
  return owner_.getAttributeNode(name, out);
}

HRESULT NamedNodeMap::setNamedItem(const Node& attr, Node* out) {
  if (out) *out = Node();
  if (!owner_) return E_FAIL;
  HRESULT hr = owner_.setAttributeNode(attr);
  // Here out receives the attribute that was set, while Node::setAttributeNode gives back the one
  // it replaced.
  if (SUCCEEDED(hr) && out) *out = attr;
  return hr;
}

HRESULT NamedNodeMap::removeNamedItem(const std::u16string& name, Node* out) {
  if (out) *out = Node();
  if (!owner_) return E_FAIL;
  // This handle is what makes the removed attribute live on, on the holder, until out or the
  // caller lets go of it.
  Node a;
  HRESULT hr = owner_.getAttributeNode(name, &a);
  if (hr != S_OK) return hr;
  return owner_.removeAttributeNode(a, out);
}

HRESULT NamedNodeMap::nextNode(Node* out) {
  if (!out) return E_POINTER;
  HRESULT hr = get_item(pos_, out);
  if (hr == S_OK) ++pos_;
  return hr;
}

HRESULT NamedNodeMap::reset() {
  pos_ = 0;
  return S_OK;
}

// ---- Document -------------------------------------------------------------------

Document Document::Create() {
  auto d = std::make_shared<DocImpl>();
  // The root handle is taken before d goes out of scope; from then on it is the handle that keeps
  // the document state alive.
  Node root = d->wrap(d->mainRoot());
  return Document(root.ref_);
}

DocImpl* Document::impl() const { return ref_ ? ref_->doc.get() : nullptr; }

// These three settings are accepted and have no effect: load works to the end before it returns,
// whatever was asked for.
HRESULT Document::put_async(VARIANT_BOOL) { return ref_ ? S_OK : E_FAIL; }
HRESULT Document::put_validateOnParse(VARIANT_BOOL) { return ref_ ? S_OK : E_FAIL; }
HRESULT Document::put_resolveExternals(VARIANT_BOOL) { return ref_ ? S_OK : E_FAIL; }
HRESULT Document::put_preserveWhiteSpace(VARIANT_BOOL v) {
  if (!ref_) return E_FAIL;
  // Takes effect at once for get_text, which stops trimming, but white space between tags that was
  // dropped at an earlier load does not come back; set it before loading.
  impl()->preserveWhiteSpace = v != VARIANT_FALSE;
  return S_OK;
}

namespace {
HRESULT LoadResult(bool ok, VARIANT_BOOL* isSuccessful) {
  if (isSuccessful) *isSuccessful = ok ? VARIANT_TRUE : VARIANT_FALSE;
  // A document that does not parse is not an error of the call: the answer is S_FALSE, and the
  // details are in get_parseError.
  return ok ? S_OK : S_FALSE;
}
}  // namespace

std::optional<std::string> ReadDocumentFile(std::u16string_view path) {
  const std::filesystem::path host = zv::MapPath(path);
  std::error_code ec;
  // The error code overload is used so that a path that cannot be examined does not throw. A
  // directory is turned away before any attempt to read it.
  if (host.empty() || std::filesystem::is_directory(host, ec)) return std::nullopt;
  return zv::ReadWholeFile(host);
}

HRESULT Document::load(const std::u16string& path, VARIANT_BOOL* isSuccessful) {
  if (isSuccessful) *isSuccessful = VARIANT_FALSE;
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  DocImpl* d = impl();
  std::optional<std::string> bytes = ReadDocumentFile(path);
  if (!bytes) {
    // A file that cannot be read empties the document just as a failed parse does, and error is
    // filled in by hand because parse is not reached.
    d->retireMain(std::make_unique<pugi::xml_document>());
    d->error = ParseError();
    d->error.errorCode = XML_E_NOT_FOUND;
    d->error.reason = u"The system cannot locate the object specified.";
    d->error.url = path;
    return LoadResult(false, isSuccessful);
  }
  return LoadResult(d->parse(*bytes, U8(path)), isSuccessful);
  ZV_XML_GUARD_END
}

HRESULT Document::loadXML(const std::u16string& text, VARIANT_BOOL* isSuccessful) {
  if (isSuccessful) *isSuccessful = VARIANT_FALSE;
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  // The text is already decoded: any encoding named in its declaration is moot.
  std::string utf8 = U8(text);
  // The UTF-8 byte order mark makes parse take the bytes as UTF-8 and pass over the declaration's
  // encoding. Text that says encoding="UTF-16" would otherwise be at odds with the bytes handed
  // over.
  std::string bytes = "\xEF\xBB\xBF" + utf8;
  return LoadResult(impl()->parse(bytes, ""), isSuccessful);
  ZV_XML_GUARD_END
}

HRESULT Document::loadBytes(std::span<const BYTE> bytes, VARIANT_BOOL* isSuccessful) {
  if (isSuccessful) *isSuccessful = VARIANT_FALSE;
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return LoadResult(impl()->parse(view, ""), isSuccessful);
  ZV_XML_GUARD_END
}

HRESULT Document::load(IStream* stream, VARIANT_BOOL* isSuccessful) {
  if (isSuccessful) *isSuccessful = VARIANT_FALSE;
  if (!ref_) return E_FAIL;
  if (!stream) return E_INVALIDARG;
  ZV_XML_GUARD_BEGIN
  std::string bytes;
  std::vector<char> buf(65536);
  while (true) {
    ULONG got = 0;
    HRESULT hr = stream->Read(buf.data(), static_cast<ULONG>(buf.size()), &got);
    if (FAILED(hr)) {
      DocImpl* d = impl();
      d->retireMain(std::make_unique<pugi::xml_document>());
      d->error = ParseError();
      d->error.errorCode = hr;
      d->error.reason = u"The stream could not be read.";
      return hr;
    }
    // The count reported by the stream is capped at the buffer's size, so a wrong count cannot
    // read past it.
    bytes.append(buf.data(), std::min<size_t>(got, buf.size()));
    // Reading ends at an empty read or at S_FALSE, the usual sign of a short last read. The bytes
    // that came with it have been added above.
    if (got == 0 || hr == S_FALSE) break;
  }
  return LoadResult(impl()->parse(bytes, ""), isSuccessful);
  ZV_XML_GUARD_END
}

HRESULT Document::get_parseError(ParseError* out) const {
  if (!out) return E_POINTER;
  if (!ref_) return E_FAIL;
  *out = impl()->error;
  return S_OK;
}

HRESULT Document::save(const std::u16string& path) const {
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  DocImpl* d = impl();
  // The text is made in full before the file is touched, so running out of memory here leaves an
  // existing file as it was.
  std::string text = d->documentText();
  // UTF-16 when the declaration says so, UTF-8 otherwise.
  bool utf16 = false;
  pugi::xml_node first = d->mainRoot().first_child();
  if (first.type() == pugi::node_pi && std::string_view(first.name()) == "xml") {
    std::string data = first.value();
    // Upper-cased so that "utf-16" in any spelling of case matches; this is a local copy, and the
    // document keeps its own text.
    for (char& c : data) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    utf16 = data.find("ENCODING=\"UTF-16\"") != std::string::npos ||
            data.find("ENCODING='UTF-16'") != std::string::npos;
  }
  std::string bytes;
  if (utf16) {
    std::u16string w = U16(text);
    bytes = "\xFF\xFE";
    // Each unit is written low byte first, to match the FF FE mark before it: 'A' (0x0041) becomes
    // 41 00. UTF-8 output gets no mark.
    for (char16_t c : w) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
  } else {
    bytes = std::move(text);
  }
  std::filesystem::path host = HostPath(path);
  if (host.empty()) return E_INVALIDARG;
  if (!zv::ReplaceFileAtomic(host, std::string_view(bytes))) {
    // Read straight after the failed write, before another call can overwrite it. Zero would turn
    // into a success code, so E_FAIL stands in for it.
    DWORD e = GetLastError();
    return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
  }
  return S_OK;
  ZV_XML_GUARD_END
}

HRESULT Document::get_documentElement(Element* out) const {
  if (!out) return E_POINTER;
  *out = Node();
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  DocImpl* d = impl();
  // Comments and processing instructions may come before the element, so the first child will not
  // do. An empty document gives S_FALSE.
  for (pugi::xml_node c : d->mainRoot().children())
    if (c.type() == pugi::node_element) {
      *out = d->wrap(c);
      return S_OK;
    }
  return S_FALSE;
  ZV_XML_GUARD_END
}

HRESULT Document::createNode(DOMNodeType type, const std::u16string& name, const std::u16string& namespaceURI,
                             Node* out) {
  if (!out) return E_POINTER;
  *out = Node();
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  DocImpl* d = impl();
  switch (type) {
    case NODE_ELEMENT: {
      const DocImpl::Name& n = d->name(name);
      if (!n.element) return E_INVALIDARG;
      // The element waits in the park until it is inserted. If the caller drops its handle before
      // that, ~NodeRef has it freed.
      pugi::xml_node e = d->parkRoot().append_child(pugi::node_element);
      if (!e || !e.set_name(n.text.c_str())) return E_FAIL;
      if (!namespaceURI.empty()) d->ns[e.internal_object()] = d->intern(namespaceURI);
      *out = d->wrap(e);
      return S_OK;
    }
    case NODE_ATTRIBUTE: {
      // Tests valid and not element, so that namespace declarations such as "xmlns:a" can be made
      // as attributes.
      const DocImpl::Name& n = d->name(name);
      if (!n.valid) return E_INVALIDARG;
      pugi::xml_attribute a = d->holder.append_attribute(n.text.c_str());
      if (!a) return E_FAIL;
      if (!namespaceURI.empty()) d->ns[a.internal_object()] = d->intern(namespaceURI);
      *out = d->wrap(d->holder, a);
      return S_OK;
    }
    case NODE_TEXT: return createTextNode(u"", out);
    default: return E_INVALIDARG;
  }
  ZV_XML_GUARD_END
}

HRESULT Document::createElement(const std::u16string& tagName, Element* out) {
  return createNode(NODE_ELEMENT, tagName, u"", out);
}

HRESULT Document::createAttribute(const std::u16string& name, Attribute* out) {
  return createNode(NODE_ATTRIBUTE, name, u"", out);
}

namespace {
// A new text, CDATA, comment or processing-instruction node, parked until it
// is placed: E_INVALIDARG for a target that is no name or a value that would
// not survive being written.
HRESULT CreateLeaf(DocImpl* d, pugi::xml_node_type t, const std::u16string& target, const std::u16string& value,
                   Node* out) {
  if (!out) return E_POINTER;
  *out = Node();
  if (!d) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  std::string name = U8(target), text = U8(value);
  // Both tests come before the append, so a refused value leaves nothing behind in the park.
  if ((t == pugi::node_pi && !ValidName(name)) || !ValueFits(t, text)) return E_INVALIDARG;
  pugi::xml_node n = d->parkRoot().append_child(t);
  if (!n) return E_FAIL;
  // Only processing instructions come with a name; for text, CDATA and comments the target is
  // empty, and pugixml would refuse to name them.
  if (!name.empty() && !n.set_name(name.c_str())) return E_FAIL;
  if (!n.set_value(text.c_str())) return E_FAIL;
  *out = d->wrap(n);
  return S_OK;
  ZV_XML_GUARD_END
}
}  // namespace

HRESULT Document::createTextNode(const std::u16string& data, Node* out) {
  return CreateLeaf(impl(), pugi::node_pcdata, u"", data, out);
}

namespace {
// Appends a node of type t under parent, named and valued; when anything
// after the append fails the node is taken out again.
template <class Fill>
HRESULT AppendNew(DocImpl* d, View p, pugi::xml_node_type t, Fill&& fill, Node* out) {
  // The node is made directly under its parent, which spares the copy from the park that
  // createNode followed by appendChild needs.
  pugi::xml_node n = p.n.append_child(t);
  if (!n) return E_FAIL;
  try {
    if (!fill(n)) {
      // fill may already have recorded a URI under this address, which must not be left for a
      // later node that gets the same one.
      d->ns.erase(n.internal_object());
      p.n.remove_child(n);
      return E_FAIL;
    }
    Node made = d->wrap(n);
    // Without out the handle ends here, and the node stays because its parent owns it.
    if (out) *out = std::move(made);
  } catch (...) {
    d->ns.erase(n.internal_object());
    p.n.remove_child(n);
    // Passed on to the caller's guard, which turns it into an HRESULT once the tree is as it was
    // before.
    throw;
  }
  return S_OK;
}
}  // namespace

HRESULT Document::appendNewElement(const Node& parent, const std::u16string& name,
                                   const std::u16string& namespaceURI, Node* out) {
  if (!out) return E_POINTER;
  *out = Node();
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  DocImpl* d = impl();
  const DocImpl::Name& n = d->name(name);
  if (!n.element) return E_INVALIDARG;
  if (!parent.ref_) return E_FAIL;
  View p = V(parent.ref_);
  if (p.d != d) return E_INVALIDARG;
  // The empty node stands for "not placed yet", so under the document any element already there
  // refuses the new one.
  if (HRESULT hr = CheckParentTakes(p, pugi::node_element, pugi::xml_node()); FAILED(hr)) return hr;
  // This pointer and the reference n are both good only until the next call of intern or name; the
  // lambda uses them before either is called again.
  const DocImpl::Uri* uri = namespaceURI.empty() ? nullptr : &d->intern(namespaceURI);
  return AppendNew(
      d, p, pugi::node_element,
      [&](pugi::xml_node e) {
        if (!e.set_name(n.text.c_str())) return false;
        if (uri) d->ns[e.internal_object()] = *uri;
        return true;
      },
      out);
  ZV_XML_GUARD_END
}

HRESULT Document::appendNewText(const Node& parent, const std::u16string& data, Node* out) {
  if (out) *out = Node();
  if (!ref_) return E_FAIL;
  ZV_XML_GUARD_BEGIN
  DocImpl* d = impl();
  std::string text = U8(data);
  if (!ValueFits(pugi::node_pcdata, text)) return E_INVALIDARG;
  if (!parent.ref_) return E_FAIL;
  View p = V(parent.ref_);
  if (p.d != d) return E_INVALIDARG;
  if (HRESULT hr = CheckParentTakes(p, pugi::node_pcdata, pugi::xml_node()); FAILED(hr)) return hr;
  return AppendNew(
      d, p, pugi::node_pcdata, [&](pugi::xml_node t) { return t.set_value(text.c_str()); }, out);
  ZV_XML_GUARD_END
}

HRESULT Document::createCDATASection(const std::u16string& data, Node* out) {
  return CreateLeaf(impl(), pugi::node_cdata, u"", data, out);
}

HRESULT Document::createComment(const std::u16string& data, Node* out) {
  return CreateLeaf(impl(), pugi::node_comment, u"", data, out);
}

HRESULT Document::createProcessingInstruction(const std::u16string& target, const std::u16string& data,
                                              Node* out) {
  return CreateLeaf(impl(), pugi::node_pi, target, data, out);
}

}  // namespace zv::xml
