#include "standins/outputmodule/vkx_form.h"

#include <algorithm>
#include <cstdio>

#include "tools/streamdump/paint.h"

namespace zvstandin {

namespace {

constexpr char kGs = 0x1D;

std::string Gs(const std::string& command) { return kGs + command; }

// The painted page's blue, green and red bytes of rows [y0, y1); false when
// they are all white paper.
bool BandBgr(const streamdump::PageImage& page, int32_t y0, int32_t y1, std::string* bgr) {
  bgr->clear();
  bgr->reserve(size_t(y1 - y0) * size_t(page.width) * 3);
  const size_t c = size_t(page.channels);
  bool ink = false;
  for (size_t i = size_t(y0) * size_t(page.width) * c, end = size_t(y1) * size_t(page.width) * c; i < end; i += c) {
    const uint8_t r = page.pixels[i], g = c == 3 ? page.pixels[i + 1] : r, b = c == 3 ? page.pixels[i + 2] : r;
    ink = ink || (r & g & b) != 0xFF;
    bgr->push_back(char(b));
    bgr->push_back(char(g));
    bgr->push_back(char(r));
  }
  return ink;
}

// A call record of the transcript: kind, sub-kind (the band), the length
// in two halves, whether data follows, 0; then the data.
void Record(std::vector<uint8_t>& to, uint16_t kind, uint16_t sub, const uint8_t* data, uint32_t length,
            bool hasData) {
  for (uint32_t v : {uint32_t{kind}, uint32_t{sub}, length & 0xFFFF, length >> 16, hasData ? 1u : 0u, 0u}) {
    to.push_back(uint8_t(v));
    to.push_back(uint8_t(v >> 8));
  }
  if (!hasData) return;
  if (data)
    to.insert(to.end(), data, data + length);
  else
    to.insert(to.end(), length, 0);
}

// A note of the host (kind 0xFFFF): its code and 32-bit values.
void Note(std::vector<uint8_t>& to, uint16_t code, const std::vector<int32_t>& values) {
  std::vector<uint8_t> b;
  for (int32_t v : values)
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  Record(to, 0xFFFF, code, b.data(), uint32_t(b.size()), true);
}

}  // namespace

std::string VkxForm::Header() { return "\x1B\x01@RKP EN LA=VKX/PAGE-COLOR\n"; }

void VkxForm::PageStart() { page_.clear(); }

void VkxForm::Band(uint16_t kind, uint16_t band, const uint8_t* data, uint32_t length, const uint32_t rows[4],
                   uint32_t margin) {
  if (margin_ < 0) {
    width_ = int32_t(rows[2]);
    bandHeight_ = int32_t(rows[3] - rows[1]);
    margin_ = int32_t(margin);
  }
  // An announcement (0x101) names its section's length and band, no bytes.
  Record(page_, kind, band, data, length, kind != 0x101);
}

bool VkxForm::PageEnd(std::string* data, std::string* error) {
  const uint32_t dpi = resolution_ ? resolution_ : 600;
  const int32_t offset = int32_t(dpi * 0.2);
  char unit[32];
  std::snprintf(unit, sizeof unit, "0;%.2fmuE", 72.0 / dpi);
  data->clear();
  std::vector<uint8_t> calls;
  calls.swap(page_);
  streamdump::PageImage img;
  if (margin_ < 0) {
    // No band of this job yet: a page of paper only, of the page's size.
    img.width = pageWidth_ + 1;
    img.height = pageHeight_ + 1;
  } else {
    if (transcript_.empty()) {
      // The geometry (its last column the band width, its last row the
      // page's height with both margins) opens the transcript.
      transcript_ = {'Z', 'V', 'C', 'A', 'L', 'L', 'S', '1'};
      Note(transcript_, 1, {width_, pageHeight_ + 2 * margin_, bandHeight_, 0});
    }
    Note(transcript_, 2, {0, 0});  // page kind 0, opened
    transcript_.insert(transcript_.end(), calls.begin(), calls.end());
    Note(transcript_, 5, {0});
    Note(transcript_, 8, {0});
    streamdump::Transcript t;
    if (!streamdump::ReadTranscript(transcript_.data(), transcript_.size(), &t, error) ||
        !streamdump::CheckTranscript(t, error))
      return false;
    if (t.pages.empty()) {
      *error = "no page in the band code";
      return false;
    }
    if (!streamdump::PaintPage(t, t.pages.size() - 1, &images_, &img, error)) return false;
  }
  *data += Gs(unit) + Gs("-1;" + std::to_string(img.width - 1) + ";" + std::to_string(img.height - 1) + "psE") +
           Gs("0poE") + Gs(std::to_string(offset) + ";" + std::to_string(offset) + "loE") + Gs("2pcsO");
  const int32_t step = bandHeight_ > 0 ? bandHeight_ : 64;
  std::string bgr;
  for (int32_t y0 = 0; !img.pixels.empty() && y0 < img.height; y0 += step) {
    const int32_t y1 = std::min(img.height, y0 + step);
    if (!BandBgr(img, y0, y1, &bgr)) continue;
    const std::string size = std::to_string(img.width) + ";" + std::to_string(y1 - y0);
    *data += Gs("0X") + Gs(std::to_string(y0) + "Y") + Gs("0;101;0;0;" + size + ";" + size + "scrI") +
             Gs(std::to_string(bgr.size()) + ";" + std::to_string(y1 - y0) + "cu{I");
    *data += bgr;
  }
  *data += '\x0c';
  return true;
}

}  // namespace zvstandin
