// Test support of the stamp engine: a stamp source of the test's own and a
// path service that names the two store files.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "ui/core/ifilepath.h"
#include "ui/ddi/iuiresource.h"

namespace stamp_test {

namespace le = zv::le;
using Bytes = std::vector<BYTE>;

// Built-in stamps at positions 1..count with ids equal to their position,
// name string id 500 + position; position 0 gives the custom entry's
// defaults (density 77).  Strings: "S" and the id.
class Source : public IUIResource {
public:
    int count = 3;
    DWORD label = 2101;
    DWORD MapStringId(DWORD id) override { return id; }
    int GetString(DWORD id, std::u16string* out) override {
        const std::string s = "S" + std::to_string(id);
        *out = std::u16string(s.begin(), s.end());
        return 1;
    }
    int GetBuiltinStamp(BYTE* record, DWORD index, int kind, int byId) override {
        if (record == nullptr || byId || index > DWORD(count)) return 0;
        std::memset(record, 0, 904);
        le::put32(record, 0, 0x20000);
        le::put32(record, 4, 904);
        le::put16(record, 736, uint16_t(index));
        if (index != 0) le::put32(record, 728, 500 + index);
        le::put16(record, 756, index == 0 ? 77 : uint16_t(10 * index));
        le::put16(record, 866, uint16_t(kind + 1));
        return 1;
    }
    int GetBuiltinStampInfo(DWORD* out, int) override {
        out[0] = DWORD(count);
        out[1] = label;
        return 1;
    }
    HBITMAP LoadBitmap(DWORD) override { return nullptr; }
};

class Paths : public UICore::IFilePath {
public:
    std::u16string watermarks, securityTexts;
    int SetIniFile(const WCHAR*) override { return 1; }
    int GetFilePath(int kind, WCHAR* buffer, int capacity, int, int) override {
        const std::u16string& p = kind == 4 ? watermarks : kind == 7 ? securityTexts : empty_;
        if (p.empty() || int(p.size()) >= capacity) return 0;
        std::copy(p.begin(), p.end(), buffer);
        buffer[p.size()] = 0;
        return 1;
    }
    int GetFolder(int, WCHAR*, int) override { return 0; }

private:
    std::u16string empty_;
};

// A record made by hand: version, size, id, a name, a density and record
// class 1.
inline Bytes UserRecord(int16_t id, const std::u16string& name, int16_t density) {
    Bytes r(904, 0);
    le::put32(r.data(), 0, 0x20000);
    le::put32(r.data(), 4, 904);
    for (size_t i = 0; i < name.size(); ++i) le::put16(r.data(), 8 + 2 * i, name[i]);
    le::put16(r.data(), 736, uint16_t(id));
    le::put16(r.data(), 756, uint16_t(density));
    le::put16(r.data(), 866, 1);
    return r;
}

inline Bytes Store(const std::vector<Bytes>& records) {
    Bytes b(40, 0);
    le::put32(b.data(), 0, 0x20000);
    le::put32(b.data(), 4, 40);
    le::put32(b.data(), 8, 904);
    le::put32(b.data(), 12, uint32_t(records.size()));
    for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
    return b;
}

}  // namespace stamp_test
