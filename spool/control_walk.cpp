/*
 * Decodes the page-control byte stream one opcode at a time. ReadControlOp alone knows the operand
 * layouts; ParseControl and ScanSections start at offset 0 and step forward by the size it
 * reports, so a new opcode needs its size set there. Nothing is shared between calls, and a
 * malformed opcode ends a walk at once, leaving what was gathered before it in the output.
 */
#include "spool/control_walk.h"

#include <cstdio>
#include <cstring>

#include "platform/base/endian.h"

namespace zv::spl {

const char* ControlOpName(uint8_t opcode) {
  switch (opcode) {
    case kOpPage: return "page";
    case kOpCollate: return "collated-set";
    case kOpSection: return "section";
    case kOpBlankSettings: return "blank-with-settings";
    case kOpManualDuplex: return "manual-duplex";
    case kOpSettings: return "settings";
    case kOpMark: return "mark";
    case kOpEndJob: return "end-of-job";
    case kOpEndRecord: return "end-of-record";
    default: return nullptr;
  }
}

bool ReadControlOp(std::span<const uint8_t> ops, size_t pos, ControlOp* op, std::string* error) {
  *op = ControlOp{};
  if (pos >= ops.size()) {
    *error = "end of data";
    return false;
  }
  op->offset = pos;
  op->opcode = ops[pos];
  switch (op->opcode) {
    case kOpPage:
    case kOpBlankSettings:
    case kOpSettings: {
      const size_t start = pos + 1;
      // The window covers the longest name plus its NUL. With pos 0 and 300 bytes, start is 1 and
      // limit 261, so a 259-byte name with its NUL at index 260 still passes.
      const size_t limit = std::min(ops.size(), start + kMaxEntryName + 1);
      const void* nul = start < limit ? std::memchr(ops.data() + start, 0, limit - start) : nullptr;
      if (!nul) {
        *error = start + kMaxEntryName + 1 <= ops.size() ? "name longer than 259 bytes" : "name runs past the end";
        return false;
      }
      size_t len = static_cast<const uint8_t*>(nul) - (ops.data() + start);
      op->name.assign(reinterpret_cast<const char*>(ops.data() + start), len);
      // Opcode byte, name and NUL: the name "AB" gives 4.
      op->size = 2 + len;
      // Only a page entry may have an empty name, which means a blank page.
      if (op->opcode != kOpPage && len == 0) {
        *error = "settings entry without a name";
        return false;
      }
      return true;
    }
    case kOpCollate:
    case kOpManualDuplex:
      if (!InBounds(ops.size(), pos + 1, 4)) {
        *error = "count runs past the end";
        return false;
      }
      op->value = le::get32(ops.data(), pos + 1);
      op->size = 5;
      return true;
    case kOpSection:
    case kOpMark:
    case kOpEndJob:
    case kOpEndRecord:
      op->size = 1;
      return true;
    default: {
      char buf[48];
      std::snprintf(buf, sizeof buf, "unknown opcode %u", op->opcode);
      *error = buf;
      return false;
    }
  }
}

bool ParseControl(std::span<const uint8_t> ops, std::vector<ControlOp>* out, std::string* error,
                  size_t* errorOffset) {
  out->clear();
  size_t pos = 0;
  while (pos < ops.size()) {
    ControlOp op;
    if (!ReadControlOp(ops, pos, &op, error)) {
      if (errorOffset) *errorOffset = pos;
      return false;
    }
    // A successful read has a size of at least 1, so the loop ends.
    pos += op.size;
    out->push_back(std::move(op));
  }
  return true;
}

bool ScanSections(std::span<const uint8_t> ops, std::vector<ControlSection>* out, std::string* error) {
  out->clear();
  ControlSection cur;
  size_t pos = 0;
  bool open = false;
  while (pos < ops.size()) {
    ControlOp op;
    if (!ReadControlOp(ops, pos, &op, error)) return false;
    if (!open) {
      cur = ControlSection{};
      cur.begin = pos;
      open = true;
    }
    if (op.IsPageEntry()) {
      ++cur.pageEntries;
      if (op.opcode == kOpBlankSettings && cur.settingsName.empty()) cur.settingsName = op.name;
      if (op.opcode == kOpPage && !op.name.empty() && cur.firstPage.empty()) cur.firstPage = op.name;
    }
    pos += op.size;
    // The closing opcode is counted into the section it ends, so the next one begins right after
    // it.
    if (op.opcode == kOpSection || op.opcode == kOpEndJob) {
      cur.end = pos;
      out->push_back(cur);
      open = false;
    }
  }
  // Bytes after the last boundary form a final section; empty input gives none.
  if (open) {
    cur.end = pos;
    out->push_back(cur);
  }
  return true;
}

}  // namespace zv::spl
