/*
 * Fetches a module's version block and looks up values in it by path. GetFileVersionInfoSizeW and
 * GetFileVersionInfoW each load the file as data and copy the resource out, so a caller sizes a
 * buffer with the first and fills it with the second. VerQueryValueW then walks that buffer,
 * bounded by the length in its first word, while QueryVersionValue does the same walk bounded by
 * the caller's size. Values come back as pointers into the caller's block, so they last only as
 * long as it does.
 */
#include "platform/module/version.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"

namespace zv::version_block {
namespace {

struct Node {
  size_t start = 0, end = 0;        // the node's bytes in the block
  size_t valueAt = 0, valueBytes = 0;
  size_t childrenAt = 0;
  UINT valueLength = 0;             // as stored: bytes, or characters for text
  std::u16string key;
};

// Offsets count from the start of the block: 38 becomes 40, and 40 stays.
size_t Align4(size_t at) { return (at + 3) & ~size_t{3}; }

// The node at `at` within [at, limit); false when it does not fit.
bool Read(const uint8_t* b, size_t at, size_t limit, Node* n) {
  if (at + 6 > limit) return false;
  const size_t length = le::get16(b, at), valueLength = le::get16(b, at + 2), type = le::get16(b, at + 4);
  // A length under 6 would not cover the header, and a length of 0 would keep the sibling loop in
  // Query at the same place for ever.
  if (length < 6 || at + length > limit) return false;
  n->start = at;
  n->end = at + length;
  n->key.clear();
  size_t p = at + 6;
  for (;; p += 2) {
    if (p + 2 > n->end) return false;
    const char16_t c = char16_t(le::get16(b, p));
    if (!c) break;
    n->key.push_back(c);
  }
  p = Align4(p + 2);
  n->valueAt = p;
  n->valueLength = UINT(valueLength);
  n->valueBytes = type == 1 ? valueLength * 2 : valueLength;
  // A node without a value may end before the padding after its key, so it is exempt. Testing p
  // first keeps n->end - p from wrapping.
  if (valueLength && (p > n->end || n->valueBytes > n->end - p)) return false;
  // Clamped to the node's end, so a leaf has an empty range of children.
  n->childrenAt = std::min(n->end, Align4(p + n->valueBytes));
  return true;
}

std::u16string Lower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return s;
}

}  // namespace

bool Query(const void* block, size_t size, const char16_t* subBlock, const void** value, UINT* len) {
  if (!block || !subBlock || !value || !len) return false;
  const auto* b = static_cast<const uint8_t*>(block);
  Node node;
  if (!Read(b, 0, size, &node)) return false;
  // The path's parts after the root.
  std::vector<std::u16string> parts;
  std::u16string part;
  // Empty parts are dropped, so a lone backslash leaves no parts and selects the root.
  for (const char16_t* p = subBlock; *p; ++p) {
    if (*p == u'\\') {
      if (!part.empty()) parts.push_back(Lower(part));
      part.clear();
    } else {
      part.push_back(*p);
    }
  }
  if (!part.empty()) parts.push_back(Lower(part));
  for (const std::u16string& want : parts) {
    bool found = false;
    for (size_t at = node.childrenAt; at < node.end;) {
      Node child;
      // The next sibling is found from this one's length, so an unreadable child ends the lookup.
      if (!Read(b, at, node.end, &child)) return false;
      if (Lower(child.key) == want) {
        node = child;
        found = true;
        break;
      }
      at = Align4(child.end);
    }
    if (!found) return false;
  }
  // A node that only groups others, such as StringFileInfo, is found but has nothing to return.
  if (!node.valueLength) return false;
  *value = b + node.valueAt;
  *len = node.valueLength;
  return true;
}

}  // namespace zv::version_block

namespace {

// The module's version block, or none.
bool VersionResource(LPCWSTR file, std::vector<uint8_t>* out) {
  HMODULE m = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) return false;
  HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), RT_VERSION);
  const void* p = r ? LockResource(LoadResource(m, r)) : nullptr;
  const DWORD n = r ? SizeofResource(m, r) : 0;
  if (p && n) out->assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  // The bytes were copied above because p points into the module; after this only the null test on
  // it is meaningful.
  FreeLibrary(m);
  return p && n;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR file, DWORD* handle) {
  if (handle) *handle = 0;
  std::vector<uint8_t> block;
  if (!VersionResource(file, &block)) return 0;
  return DWORD(block.size());
}

BOOL GetFileVersionInfoW(LPCWSTR file, DWORD, DWORD len, LPVOID data) {
  if (!data) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  std::vector<uint8_t> block;
  if (!VersionResource(file, &block)) return FALSE;
  const size_t n = std::min<size_t>(len, block.size());
  std::memcpy(data, block.data(), n);
  // A cut block still holds its own length word: the walk stays inside the
  // bytes copied.
  if (n >= 2 && n < block.size()) zv::le::put16(static_cast<uint8_t*>(data), 0, uint16_t(n));
  return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* len) {
  if (!block) return FALSE;
  // The block's own first word bounds the walk.
  const size_t size = zv::le::get16(static_cast<const uint8_t*>(block), 0);
  const void* value = nullptr;
  // A null len is refused by Query, while a null buffer merely skips the store below.
  if (!zv::version_block::Query(block, size, subBlock, &value, len)) return FALSE;
  if (buffer) *buffer = const_cast<void*>(value);
  return TRUE;
}

bool zv::QueryVersionValue(const void* block, size_t size, const char16_t* subBlock, const void** value, UINT* len) {
  return zv::version_block::Query(block, size, subBlock, value, len);
}
