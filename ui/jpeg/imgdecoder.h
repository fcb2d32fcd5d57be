// One image being decoded: the decoder object, its lifecycle (open, set up,
// lines, finish, close), the turn states and the library context that holds
// the pool and the table of open decoders for one decoding call.
#pragma once

#include <cstdint>

#include "ui/jpeg/imgcodes.h"
#include "ui/jpeg/imgsource.h"
#include "ui/jpeg/mms.h"

namespace zvimg {

constexpr int32_t kNotGiven = 0x55AA55AA;
constexpr int kOpenDecoderSlots = 20;

// Lifecycle states.
constexpr int32_t kStateOpen = 0;
constexpr int32_t kStateRegistered = 1;
constexpr int32_t kStateSetUp = 4;

// Format types.
enum ImgFormat : int32_t { kFmtJpeg = 0, kFmtThumbnail = 1, kFmtRlf = 2, kFmtTiff = 3, kFmtBmp = 4 };
// Families (bits 12-15 of the format flags).
constexpr uint16_t kFamilyJpeg = 0x1000, kFamilyRlf = 0x3000, kFamilyBmp = 0x6000, kFamilyTiff = 0x7000,
                   kFamilyThumb = 0xF000;
// Output formats.
constexpr int32_t kOut24 = 1, kOut32 = 6;

struct DecodeParams {
  int32_t shift = 0;
  int32_t quality = 0;
  int32_t x = 0, y = 0, width = kNotGiven, height = kNotGiven;
  int32_t format = kOut24;
  int32_t turn = 0;  // extra turn in degrees: 0, 90, 180, 270
  int32_t targetWidth = kNotGiven;
  int32_t conv32 = 1;
};

class ImageDecoder;
struct JpegState;

// Everything a decoding call shares between its operations: the pool (with
// its holder slots) and the table of open decoders.
struct ImgLibrary {
  MmsPool pool;
  ImageDecoder* open[kOpenDecoderSlots] = {};
  void Init(uint8_t* poolBase, uint32_t poolSize);
};

class ImageDecoder {
 public:
  explicit ImageDecoder(ImgLibrary* lib) : lib(lib) {}
  ImageDecoder(const ImageDecoder&) = delete;
  ImageDecoder& operator=(const ImageDecoder&) = delete;
  ~ImageDecoder();

  ImgLibrary* lib;
  ByteReader rd;
  int32_t state = kStateOpen;
  int32_t type = kFmtJpeg;
  uint16_t flags = 0;
  int32_t width = 0, height = 0;  // stored
  int32_t outWidth = 0, outLines = 0;
  int32_t pixelKind = 1;
  int64_t dataOffset = 0;
  bool bigEndian = false;
  int32_t samples = 3;

  // BMP.
  bool topDown = false;
  uint32_t mask[3] = {};
  int32_t maskShift[3] = {};
  int32_t maskBits[3] = {};
  MmsHolder palette;
  int32_t palEntry = 4;
  int32_t bmpBits = 0;
  int64_t bmpStride = 0;
  int32_t curByte = 0;
  int32_t bitsLeft = 0;

  // RLF.
  int32_t colourType = 0;
  int32_t sampleBits = 8;
  int32_t comps = 0;
  int32_t factor[4] = {};
  int32_t packing[4] = {};
  int32_t lineBytes[4] = {};
  int32_t lineCounter[4] = {};
  MmsHolder compLine[4];

  // TIFF: the strip tables (pool blocks of count x 4 + 4 bytes), rows per
  // strip and the position of the header in the source.
  MmsHolder stripOffsets;
  MmsHolder stripBytes;
  int32_t stripCount = 0;
  int32_t stripByteCount = 0;
  int32_t rowsPerStrip = 0;
  int64_t tiffBase = 0;

  // JPEG (owned; made by the opener, deleted by ImgClose).
  JpegState* jpeg = nullptr;

  // Rows.
  MmsHolder rowBuf;
  int32_t curLine = 0;
  int32_t bandStart = kNotGiven;
  int32_t blockLines = 0;
  int32_t outPixel = 3;  // bytes of one pixel in the row buffer

  DecodeParams params;
  int32_t turnState = 0;
  int32_t orientation = 4;
  bool exchanged = false;
  int32_t honourTurn = 1;
  int32_t mode = 2;
  MmsHolder* listBlock = nullptr;
  MmsHolder* nameBlock = nullptr;

  int32_t Layout() const { return flags & 0x0F00; }
};

// The library operations: 0 or a code.
int32_t ImgOpen(ImageDecoder* d, const uint16_t* tags, int32_t honourTurn, int32_t mode, ImageSource* src,
                const void* key);
int32_t ImgSetup(ImageDecoder* d, const DecodeParams* params);
int32_t ImgSeekLine(ImageDecoder* d, int32_t line);
int32_t ImgReadLine(ImageDecoder* d, uint8_t* out);
int32_t ImgFinish(ImageDecoder* d);
int32_t ImgClose(ImageDecoder* d);

// Width and height as the opened image delivers them (its own turn applied).
int32_t ImgImageWidth(const ImageDecoder* d);
int32_t ImgImageHeight(const ImageDecoder* d);

// The "ZVPIF" container walk: true when the source now stands at the embedded
// image; false after seeking back to where it started.
bool ImgWalkContainer(ImageDecoder* d);

}  // namespace zvimg
