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
  int32_t space = 0;  // from the host's note after a successful select space
  std::vector<Section> sections;
};

// What resource sections define: pattern tiles (per page), image tables (per
// page) and cached images (for the whole job).
// A pattern's kind is in its id's top bits and the record's flag: on 32-bit
// bands none for one bit a pixel, 0xC000 and 0x8000 for 32-bit pixels; on
// 8-bit bands 0x4000 with flag 0 for one byte a pixel, with flag 1 for two.
// PutPattern names a two-byte tile by the table's id (0x8000 | n), the record
// carries it as 0x4000 | n with flag 1.
struct PatternTile {
  uint16_t id = 0;
  uint8_t flag = 0;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> data;  // as on the stream, without the padding
  uint32_t PixelBytes(int32_t space) const;  // 0 for one bit a pixel
};
struct CachedImage {
  uint16_t id = 0;
  uint32_t width = 0, height = 0;
  uint8_t method = 0;         // 0 raw rows of (width + 7) / 8 bytes, 3 coded
  std::vector<uint8_t> data;  // raw rows, or the coded bytes after the length
};
struct Resources {
  std::vector<PatternTile> patterns;
  std::vector<std::vector<uint32_t>> tables;
  std::vector<CachedImage> images;
  const PatternTile* Pattern(uint16_t id) const;
  const CachedImage* Image(uint16_t id) const;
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
// and cached images that resource sections defined, image data sizes. space:
// the page's colour space (raw scaled image data is one byte a pixel in 1).
// Coded image data is taken as opaque bytes of its announced length.
// cleared (optional) collects the ids of ClearImage commands; a PutImage of
// one of them fails.
bool CheckBandSection(const Transcript& t, const Section& s, const Resources& r, std::string* error,
                      int32_t space = 0, std::vector<uint16_t>* cleared = nullptr);

// Adds what a resource section defines (false when it is not one).
bool ReadResourceSection(const Section& s, Resources* r, std::string* error);

// Every section of every page: page headers, resource sections and bands.
bool CheckTranscript(const Transcript& t, std::string* error);

}  // namespace streamdump
