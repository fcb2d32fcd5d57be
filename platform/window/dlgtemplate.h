// A reader of in-memory dialog templates (the plain DLGTEMPLATE layout with a
// font), the form dialogs are created from: it decodes a block and checks its
// structure: the item count equal to the items present, each item on a
// 4-byte boundary and inside the block, every text terminated inside it,
// nothing after the last item but the zero padding to a multiple of 4, and
// the size rule (header and items each brought up to a multiple of 4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/tmplreader.h"

namespace zv::dlg {

struct Item {
    size_t offset = 0;
    uint32_t style = 0, exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint16_t id = 0;
    bool isAtom = false;
    uint16_t atom = 0;
    std::u16string className;
    size_t classNameOffset = 0;  // where the name's characters start
    std::u16string text;
};

struct Template {
    uint32_t style = 0, exStyle = 0;
    uint16_t count = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::u16string caption;
    uint16_t pointSize = 0;
    std::u16string face;
    std::vector<Item> items;
    size_t sizeRule = 0;  // the size the rule gives for these texts
    std::string error;    // empty when the block is sound
};


inline Template Walk(const uint8_t* data, size_t size) {
    Template t;
    Reader c{data, size};
    t.style = c.u32();
    t.exStyle = c.u32();
    t.count = c.u16();
    t.x = int16_t(c.u16());
    t.y = int16_t(c.u16());
    t.cx = int16_t(c.u16());
    t.cy = int16_t(c.u16());
    if (c.u16() != 0) t.error = "a menu";
    if (c.u16() != 0) t.error = "a dialog class";
    t.caption = c.sz();
    if ((t.style & 0x40) == 0) t.error = "no DS_SETFONT";
    t.pointSize = c.u16();
    t.face = c.sz();
    if (!c.ok) {
        t.error = "the header runs past the block";
        return t;
    }
    t.sizeRule = ((t.caption.size() + t.face.size()) * 2 + 31) & ~size_t(3);
    for (uint16_t i = 0; i < t.count; ++i) {
        c.pos = (c.pos + 3) & ~size_t(3);
        if (c.pos >= size) {
            t.error = "an item lies outside the block";
            return t;
        }
        Item it;
        it.offset = c.pos;
        it.style = c.u32();
        it.exStyle = c.u32();
        it.x = int16_t(c.u16());
        it.y = int16_t(c.u16());
        it.cx = int16_t(c.u16());
        it.cy = int16_t(c.u16());
        it.id = c.u16();
        const uint16_t first = c.u16();
        if (first == 0xFFFF) {
            it.isAtom = true;
            it.atom = c.u16();
        } else {
            it.classNameOffset = c.pos - 2;
            c.pos -= 2;
            it.className = c.sz();
        }
        it.text = c.sz();
        const uint16_t extra = c.u16();
        if (!c.ok) {
            t.error = "an item runs past the block";
            return t;
        }
        if (extra != 0) t.error = "creation data";
        if (it.offset % 4 != 0) t.error = "an item off a 4-byte boundary";
        const size_t base = it.isAtom ? 24 : 22 + it.className.size() * 2;
        t.sizeRule += (base + it.text.size() * 2 + 5) & ~size_t(3);
        t.items.push_back(std::move(it));
    }
    if (c.pos > size) t.error = "the block ends early";
    if (size - c.pos >= 4) t.error = "bytes after the last item";
    for (size_t p = c.pos; p < size; ++p)
        if (data[p] != 0) t.error = "bytes after the last item";
    if (size != t.sizeRule && t.error.empty()) t.error = "the size differs from the rule";
    return t;
}

inline Template Walk(const std::vector<uint8_t>& block) { return Walk(block.data(), block.size()); }

}  // namespace zv::dlg
