// The page-language form of the output-module stand-in (`Form=vkx` in its
// INI section): instead of tagged records it writes VKX/Page print data, as
// the printer's own output module would. It takes the band code that zvoutm
// forwards through ordinal 12 (the host calls of its engine), rebuilds the
// engine's transcript page by page, has the band-code reader check and paint
// each page and sends the painted page as colour image blocks:
//   at job start  ESC 0x01 "@RKP EN LA=VKX/PAGE-COLOR" and a line feed;
//   at page end   GS "0;<72 / dpi>muE" (unit), GS "-1;<W>;<H>psE" (custom
//                 paper: the band width and the page's rows), GS "0poE"
//                 (upright), GS "<d>;<d>loE" (page start, d = dpi / 5, so the
//                 analysed page has no margin), GS "2pcsO" (colour output);
//                 for every band of 64 rows that holds more than white
//                 paper: GS "0X" GS "<row>Y", GS "0;101;0;0;w;h;w;hscrI" (a
//                 stretched image of blue, green, red bytes, one to one) and
//                 GS "<w x h x 3>;<h>cu{I" with the pixels; a form feed.
// Device pixel (0, 0) of the painted page is pixel (d, d) of the analysed
// page; its w columns are the band width and one more, its rows the page's
// height and one more, as the engine's page is one pixel wider and higher.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/streamdump/transcript.h"

namespace zvstandin {

class VkxForm {
 public:
  // `resolution` in dots per inch; the page's size without its margins, as
  // the player sets its engine up (the margin comes with every band).
  VkxForm(uint32_t resolution, int32_t pageWidth, int32_t pageHeight)
      : resolution_(resolution), pageWidth_(pageWidth), pageHeight_(pageHeight) {}

  // The job-language header that starts the print data.
  static std::string Header();
  void PageStart();
  // One forwarded host call: kind, band, its data (none for an
  // announcement, kind 0x101), the band rows {0, first, band width, end}.
  void Band(uint16_t kind, uint16_t band, const uint8_t* data, uint32_t length, const uint32_t rows[4],
            uint32_t margin);
  // Paints the page and gives its print data; false with `error` when the
  // band code does not read, check or paint.
  bool PageEnd(std::string* data, std::string* error);

 private:
  uint32_t resolution_;
  int32_t pageWidth_, pageHeight_;
  int32_t width_ = 0, bandHeight_ = 0, margin_ = -1;
  // The job's transcript so far (every page's calls are checked with the
  // pages before them: cached images outlast pages) and this page's calls
  // (the geometry comes with the first band).
  std::vector<uint8_t> transcript_;
  std::vector<uint8_t> page_;
  std::vector<streamdump::CachedImage> images_;
};

}  // namespace zvstandin
