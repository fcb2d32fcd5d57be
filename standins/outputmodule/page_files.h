// Page files of the output-module stand-in: the planes that DataOut4 receives
// during a page, decoded (compressed streams with the tests' plane decoder,
// raw rows, the packed attribute plane) into one picture per plane, written
// at page end as PGM files and a PBM for the attribute plane. The ink planes
// of a colour page hold ink amounts (0 none) and are inverted for viewing;
// the plane of a grey page (one without an attribute plane) holds grey
// levels (0 black, 255 white) and is written as it stands, with the bands the
// player left out as white paper.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvstandin {

class PageFiles {
 public:
  // `pageBand`: the 18-byte page band record of the page (row bytes, band
  // height, band count, page width, page height ...); `depth` the plane depth.
  void Start(const std::string& dir, uint32_t page, const uint8_t* pageBand, uint32_t depth);
  // One DataOut4 buffer; false when it cannot be decoded.
  bool Band(uint32_t band, uint32_t plane, const uint8_t* buffer, uint32_t size, uint32_t compressed);
  // Writes the files of the planes that got data; false when one cannot be written.
  bool End();
  bool Active() const { return !dir_.empty(); }

 private:
  std::string dir_;
  uint32_t page_ = 0, rowBytes_ = 0, bandHeight_ = 0, bands_ = 0, width_ = 0, height_ = 0, depth_ = 8;
  std::vector<uint8_t> planes_[5];
  std::vector<uint8_t> sent_[5];  // per plane, 1 for each band that came
};

}  // namespace zvstandin
