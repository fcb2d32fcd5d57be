// The form module's interface (INI key `Pane5Module`), bound by ordinal:
// 10 makes a form file for the job's page, 9 ends it, 20 registers the form.
// Shared by zvspool and the module's stand-in; plain C layout, 4-byte fields.
#pragma once

#include <cstdint>

namespace zv::spl::form {

// A paper: sizes in 0.1 mm, the paper code and a zero word.
struct FormPaper {
  int32_t width;
  int32_t height;
  int32_t printableWidth;
  int32_t printableHeight;
  int32_t paperCode;
  int32_t zero;
};

// The form parameter block, fields in the order they are filled.
struct FormParams {
  int32_t orientation;    // 1 portrait, 2 landscape
  FormPaper paper;
  int32_t pagesPerSheet;  // 0, 2 or 4
  int32_t scale;          // percent
  FormPaper outputPaper;
  int32_t resolution;     // settings word 652
  int32_t two;            // 2
  int32_t colour;         // 1 colour, 2 monochrome
  int32_t word710;
  int32_t quality;        // 0, 2, 3, 16 or 32
};
static_assert(sizeof(FormPaper) == 24 && sizeof(FormParams) == 80);

constexpr int kOrdinalCreate = 10;
constexpr int kOrdinalEnd = 9;
constexpr int kOrdinalRegister = 20;
constexpr unsigned kPathChars = 260;

extern "C" {
// Non-zero when the form file exists at the path written into `path`
// (kPathChars characters). The file's first u32 is the offset of its data.
using FormCreateFn = int32_t (*)(const FormParams* params, const char* documentName, uint32_t formNumber,
                                 char* path);
using FormEndFn = void (*)(uint32_t zero, const char* path);
// side: 0 or 0x8000.
using FormRegisterFn = void (*)(uint32_t formNumber, const FormParams* params, uint32_t levelCount,
                                const uint16_t* levels, uint32_t side);
}

}  // namespace zv::spl::form
