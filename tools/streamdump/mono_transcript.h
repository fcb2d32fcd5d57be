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
  int32_t planeMode = 0;  // from the init note when it carries one
  std::vector<MonoPage> pages;
};

// Whether the transcript's output calls are of kind 0 (the monochrome
// engine's sections).
bool IsMonoTranscript(const uint8_t* data, size_t size);

bool ReadMonoTranscript(const uint8_t* data, size_t size, MonoTranscript* out, std::string* error);

// Walks every page: clear-all, page header, per band its definitions, list
// segments or raster section, the end marks and the releases. Image ids stay
// defined across pages until released.
bool CheckMonoTranscript(const MonoTranscript& t, std::string* error);

// The row length of an image plane over x0..x1 (whole 32-bit words): the
// wire carries none.
inline uint64_t PlaneRowBytes(uint32_t x0, uint32_t x1) { return (uint64_t{x1} - x0 + 32) / 32 * 4; }

}  // namespace streamdump
