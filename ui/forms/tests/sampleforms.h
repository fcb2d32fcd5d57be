// The form files of the sample's forms folder (samples/forms/), which the
// install puts into the forms data folder: a monochrome form, a colour form
// and a colour one with the extension block and a page image.  None is
// offered for printing (the listing bit is clear), so the paper sources stay
// the trays until a user lists one.  The files are these specs written by
// the tests' own writer (ui_formdlg_host_tests checks them, and writes them
// anew with ZV_UPDATE_SAMPLE_FORMS=1).
#pragma once

#include <string>
#include <vector>

#include "ui/forms/tests/formwriter.h"

namespace formtest {

struct SampleForm {
    std::string file;
    FormFileSpec spec;
};

inline std::vector<SampleForm> SampleForms() {
    FormFileSpec invoice;
    invoice.name = "INVOICE", invoice.number = 1, invoice.listed = false, invoice.value = 258;
    invoice.colour = 2;
    FormFileSpec letterhead = invoice;
    letterhead.name = "LETTERHEAD", letterhead.number = 2, letterhead.colour = 1;
    letterhead.resolution = 1200;
    FormFileSpec memo = invoice;
    memo.name = "MEMO", memo.number = 3, memo.extended = true, memo.orientation = 2, memo.colour = 1;
    memo.paperWidth = 2970, memo.paperLength = 2100, memo.printableWidth = 2870, memo.printableLength = 2000;
    // A landscape page in light blue with a red pixel in its top left corner.
    memo.pageImage = BmpImage(96, 68, 0xB0D0F0, 0, 0, 0xFF0000);
    return {{"Invoice.zfp", invoice}, {"Letterhead.zfp", letterhead}, {"Memo.zfp", memo}};
}

}  // namespace formtest
