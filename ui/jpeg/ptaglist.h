// The metadata list of an open image: a chain of 1,072-byte blocks from the
// holder slots, each a 48-byte head ("HEADER{", links to the next and previous
// block's holder, capacity and free space, entry count, "}HEADER") and 1,024
// bytes of entries (16-bit tag, 16-bit state, 32-bit length, the data padded
// to 4 bytes), and a name block "PTAG MMS LIST Data".
#pragma once

#include <cstdint>

#include "ui/jpeg/imgdecoder.h"

namespace zvimg {

constexpr uint32_t kPtagBlockSize = 1072;
constexpr uint32_t kPtagHeadSize = 48;
constexpr uint32_t kPtagCapacity = 1024;

// Creates the list (first block and name block); false when the pool or the
// slots cannot give them (the list then stays invalid).
bool PtagCreate(ImageDecoder* d);
// Releases every block of the list.
void PtagRelease(ImageDecoder* d);
// Adds an entry, or fills the entry of that tag anew; 0, or 4103 when the list
// is not valid, or 4108 when no block can hold it.
int32_t PtagAdd(ImageDecoder* d, uint16_t tag, const void* data, uint32_t length);
// The stored entry of a tag: 0 with its data and length, 4103 when the list is
// not valid, 4104 when the tag is absent.
int32_t PtagQuery(const ImageDecoder* d, uint16_t tag, const uint8_t** data, uint32_t* length);
// Removes the entry of a tag: 0, 4103 or 4104.
int32_t PtagRemove(ImageDecoder* d, uint16_t tag);

}  // namespace zvimg
