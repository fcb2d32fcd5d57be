// The family names of the package's barcode fonts, one a symbology type. The
// sample model lists the same names under its barcode font function.
#pragma once

#include <cstdint>

namespace zvbarcodefonts {

struct Family {
  uint16_t type;
  const char* name;
};

inline constexpr Family kFamilies[] = {
    {300, "ZAVRO Barcode EAN8"},         {301, "ZAVRO Barcode EAN8 Tall"},
    {302, "ZAVRO Barcode EAN13"},        {303, "ZAVRO Barcode EAN13 Tall"},
    {304, "ZAVRO Barcode Code39"},       {305, "ZAVRO Barcode Code39 HRI"},
    {306, "ZAVRO Barcode Code39 CD"},    {307, "ZAVRO Barcode Code39 CD HRI"},
    {308, "ZAVRO Barcode Code128"},      {309, "ZAVRO Barcode ITF"},
    {310, "ZAVRO Barcode ITF HRI"},      {311, "ZAVRO Barcode ITF CD"},
    {312, "ZAVRO Barcode ITF CD HRI"},   {313, "ZAVRO Barcode NW7"},
    {314, "ZAVRO Barcode NW7 HRI"},      {315, "ZAVRO Barcode NW7 CD"},
    {316, "ZAVRO Barcode NW7 CD HRI"},   {317, "ZAVRO Barcode Postal"},
    {318, "ZAVRO Barcode UPCA"},         {319, "ZAVRO Barcode UPCE"},
    {320, "ZAVRO Barcode EAN8 B"},       {321, "ZAVRO Barcode EAN13 B"},
    {322, "ZAVRO Barcode NW7 B"},        {323, "ZAVRO Barcode NW7 B HRI"},
    {324, "ZAVRO Barcode NW7 B CD"},     {325, "ZAVRO Barcode NW7 B CD HRI"},
    {326, "ZAVRO Barcode GS1-128"},      {327, "ZAVRO Barcode GS1-128 Compact"},
};

}  // namespace zvbarcodefonts
