// Reading a transcript of host calls (the engine host's --calls file) of a
// command-stream engine: the host protocol of band code checked and the
// sections of every page collected. Bad input gets a message, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace streamdump {

struct Section {
  uint16_t band = 0;
  bool announced = false;
  uint32_t announcedLength = 0;  // with the 4-byte checksum; 4 = "read to the last block"
  std::vector<uint8_t> bytes;    // without the checksum
};

struct Page {
  int32_t kind = 0;
  std::vector<Section> sections;
};

struct Transcript {
  int32_t lastX = 0, lastY = 0, bandHeight = 0;
  uint32_t options = 0;
  std::vector<Page> pages;
};

// Checks the protocol: full blocks of exactly 2,048 bytes, the announced
// lengths, the checksums, no block data outside a page, every section closed.
bool ReadTranscript(const uint8_t* data, size_t size, Transcript* out, std::string* error);

// Walks the commands of a band section and checks their fields: reserved
// bytes and padding zero, rows inside the band, x inside the page, pattern ids
// that the page's resource section defined. Image commands are not read yet.
bool CheckBandSection(const Transcript& t, const Section& s, const std::vector<uint16_t>& patterns,
                      std::string* error);

// The pattern ids of a resource section (false when it is not one).
bool ReadResourceSection(const Section& s, std::vector<uint16_t>* patterns, std::string* error);

// Every section of every page: page headers, resource sections and bands.
bool CheckTranscript(const Transcript& t, std::string* error);

}  // namespace streamdump
