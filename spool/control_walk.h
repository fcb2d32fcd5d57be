// The page-control stream's opcodes and the walkers over a control or group
// file's bytes (after the 16-byte signature). Pure functions over a byte span:
// every read is bounded by the span, a malformed stream gives an error with
// its offset. Used by the spooler hook, the host tool and the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zv::spl {

enum ControlOpcode : uint8_t {
  kOpPage = 1,            // name; empty name = blank page
  kOpCollate = 5,         // u32 n, then 255
  kOpSection = 7,         // section boundary (group file)
  kOpBlankSettings = 8,   // name of a settings file
  kOpManualDuplex = 251,  // u32 turn value
  kOpSettings = 252,      // name of a settings file
  kOpMark = 253,
  kOpEndJob = 254,
  kOpEndRecord = 255,
};

// Names are work-file names without folder; longer names are malformed.
constexpr size_t kMaxEntryName = 259;

struct ControlOp {
  size_t offset = 0;  // from the start of the opcodes
  size_t size = 0;    // bytes of the opcode with its operand
  uint8_t opcode = 0;
  std::string name;    // 1, 8, 252
  uint32_t value = 0;  // 5, 251
  bool IsPageEntry() const { return opcode == kOpPage || opcode == kOpBlankSettings; }
};

// The opcode at `pos`: false with an error text when it is no opcode or its
// operand runs past the end.
bool ReadControlOp(std::span<const uint8_t> ops, size_t pos, ControlOp* op, std::string* error);

// All opcodes; false (with the opcodes read so far) at the first malformed one.
bool ParseControl(std::span<const uint8_t> ops, std::vector<ControlOp>* out, std::string* error, size_t* errorOffset);

// A section of a group file for the manual-duplex sequence: it ends at
// opcode 7 or 254 or at the end.
struct ControlSection {
  size_t begin = 0;
  size_t end = 0;           // one past the last byte
  size_t pageEntries = 0;   // opcodes 1 and 8
  std::string settingsName; // of an opcode 8 in it, if any
  std::string firstPage;    // name of its first named page entry, if any
};
bool ScanSections(std::span<const uint8_t> ops, std::vector<ControlSection>* out, std::string* error);

const char* ControlOpName(uint8_t opcode);

}  // namespace zv::spl
