// Reading a transcript of host calls of the monochrome engine (host call
// kind 0): every section is one announce call and data calls adding up to its
// length, no call longer than 2,048 data bytes and the 4 checksum bytes, the
// last four bytes the byte sum. The pages are then walked section by section
// and every band-list command is parsed and checked. Bad input gets a
// message, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace streamdump {

struct MonoSection {
  uint16_t id = 0;
  std::vector<uint8_t> bytes;       // without the checksum
  std::vector<uint32_t> callStarts; // offsets in bytes where each data call began
};

struct MonoPage {
  std::vector<MonoSection> sections;
};

struct MonoTranscript {
  int32_t lastX = 0, lastY = 0, bandHeight = 0;
  std::vector<MonoPage> pages;
};

bool ReadMonoTranscript(const uint8_t* data, size_t size, MonoTranscript* out, std::string* error);

// Walks every page: clear-all, page header, per band its definitions, list
// segments or raster section, the end marks and the releases. Image ids stay
// defined across pages until released.
bool CheckMonoTranscript(const MonoTranscript& t, std::string* error);

}  // namespace streamdump
