// Encoded vectors: the code table "E{ce" and the nibble stream "Ece", whose
// commands run the path handlers with the decoded parameters.
#include <algorithm>
#include <cstring>

#include "ui/analyser/analyser.h"
#include "ui/analyser/dispatch.h"

namespace zv::analyser {

namespace {

// The nibble reader: the unread bits at the top of a 32-bit buffer, filled
// a byte at a time from the input (never past its end).
class NibbleReader {
 public:
  NibbleReader(Cursor& cur, uint32_t& offset) : cur_(cur), offset_(offset) {}
  // false when the input ends before the field does.
  bool Read(int bits, uint32_t* value) {
    while (held_ < bits) {
      if (cur_.Left() == 0) return false;
      buffer_ |= uint32_t{static_cast<uint8_t>(*cur_.p)} << (24 - held_);
      ++cur_.p;
      ++offset_;
      held_ += 8;
    }
    *value = buffer_ >> (32 - bits);
    buffer_ = bits == 32 ? 0 : buffer_ << bits;
    held_ -= bits;
    return true;
  }
  // The rest of the current byte is dropped.
  void Drop() { buffer_ = 0, held_ = 0; }

 private:
  Cursor& cur_;
  uint32_t& offset_;
  uint32_t buffer_ = 0;
  int held_ = 0;
};

}  // namespace

void CPrintDataAnalyzer::DefineCommandCodes(const uint8_t* names, size_t size) {
  int code = 1;
  size_t start = 0;
  for (size_t i = 0; i < size && code < kCommandCodes; ++i) {
    if (names[i] != 'G') continue;
    const size_t n = i + 1 - start;
    std::array<char, kCodeNameSize>& entry = commandCodes[static_cast<size_t>(code)];
    entry.fill(0);
    // A name longer than an entry holds leaves its code empty.
    if (n < kCodeNameSize)
      for (size_t k = 0; k < n; ++k) entry[k] = static_cast<char>(names[i - k]);
    ++code;
    start = i + 1;
  }
}

void CPrintDataAnalyzer::DecodeVectors(Cursor& cur) {
  NibbleReader in(cur, inputOffset);
  size_t index = 0;
  uint32_t head = 0;
  while (in.Read(4, &head)) {
    const bool negative = (head & 8) != 0;
    const uint32_t cls = head & 7;
    if (cls <= 3) {
      uint32_t v = 0;
      if (!in.Read(4 * static_cast<int>(cls + 1), &v)) break;
      // Numbers beyond the parameters' room are read and dropped.
      if (index < params.size()) params[index++] = negative ? -static_cast<int32_t>(v) : static_cast<int32_t>(v);
      continue;
    }
    if (cls == 5) {
      if (!negative && index < params.size()) params[index++] = 0;
      continue;
    }
    if (cls == 4) break;
    uint32_t code = 0;
    if (!in.Read(cls == 6 ? 8 : 4, &code) || code == 0) break;
    // Only the path handlers act; a code outside the table, an empty entry
    // or another command consumes its parameters only.
    if (code < static_cast<uint32_t>(kCommandCodes)) {
      const char* name = commandCodes[code].data();
      const CommandRow* row = name[0] ? FindCommandRow(name) : nullptr;
      if (row && row->handler == HandlePath) {
        std::memset(mnemonic, 0, sizeof mnemonic);
        std::memcpy(mnemonic, name, std::strlen(name));
        commandPending = 1;
        paramCount = static_cast<int32_t>(index);
        HandlePath(*this, cur, std::string(), *row);
        commandPending = 0;
      }
    }
    index = 0;
    in.Drop();
  }
  std::memset(mnemonic, 0, sizeof mnemonic);
  std::memcpy(mnemonic, "Ece", 3);
  commandPending = 0;
}

int HandleEncodedVectors(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow&) {
  if (a.inputKind != 1) return 0;
  const std::string_view m(a.mnemonic);
  a.ParseParams(item, 'e');
  if (m == "E{ce") {
    // Only table kind 1: other kinds leave the block in the input.
    if (a.Param(1) != 1) return 0;
    std::unique_ptr<uint8_t[]> block = a.ReadBlock(cur, a.Param(0));
    if (!block) return 0;
    a.DefineCommandCodes(block.get(), static_cast<size_t>(a.Param(0)));
    return 1;
  }
  if (a.Param(0) != 1) return 1;
  a.DecodeVectors(cur);
  return 1;
}

}  // namespace zv::analyser
