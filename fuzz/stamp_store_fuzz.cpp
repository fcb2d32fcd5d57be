// Arbitrary bytes as a stamp store image, loaded straight into a stamp list
// and read through the store file reader from a file of that size: a clear
// refusal or records that all came from inside the image, never a read past
// it, and a loaded list that writes itself out again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/base/endian.h"
#include "ui/core/ifile.h"
#include "ui/stamp/stamplist.h"
#include "ui/stamp/stampstore.h"

namespace {

// A file of the fuzz input's bytes.
class MemoryFile : public IFile {
public:
    MemoryFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    IFile* Clone() override { return new MemoryFile(data_, size_); }
    void Destroy(IFile* file) override { delete file; }
    BOOL Open(const WCHAR* path, DWORD) override { return path != nullptr && *path != 0; }
    DWORD Read(void* buffer, DWORD count) override {
        const size_t n = count < size_ - at_ ? count : size_ - at_;
        if (n) std::memcpy(buffer, data_ + at_, n);
        at_ += n;
        return DWORD(n);
    }
    DWORD Write(const void*, DWORD) override { return 0; }
    BOOL Close() override { return TRUE; }
    BOOL Flush() override { return FALSE; }
    DWORD GetLength() override { return DWORD(size_); }
    DWORD Seek(LONG, DWORD) override { return 0; }
    DWORD SeekToBegin() override { return at_ = 0; }
    DWORD SeekToEnd() override { return DWORD(at_ = size_); }
    DWORD GetPosition() override { return DWORD(at_); }
    const WCHAR* GetFilePath() override { return u"store"; }
    BOOL GetStatus(IFileStatus*) override { return FALSE; }
    BOOL Rename(const WCHAR*, const WCHAR*) override { return FALSE; }
    BOOL Remove() override { return FALSE; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

size_t Count(const Stamp::CStampList& list) { return list.List(1).size() + list.List(2).size() + list.List(3).size(); }

void CheckLoaded(const Stamp::CStampList& list, const uint8_t* data, size_t size) {
    const uint32_t count = zv::le::get32(data, 12);
    if (size < 40 || Count(list) > count) __builtin_trap();
    for (int c = 1; c <= 3; ++c)
        for (const auto& r : list.List(c))
            if (zv::le::get32(r.data(), 0) != 0x20000 || zv::le::get32(r.data(), 4) != 904) __builtin_trap();
    size_t need = 0;
    if (!list.Serialize(nullptr, &need, 4)) __builtin_trap();
    std::vector<BYTE> out(need);
    if (!list.Serialize(out.data(), &need, 4)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The image in a buffer of its own size, so that a read past it is seen.
    std::vector<uint8_t> image(data, data + size);
    Stamp::CStampList direct;
    if (direct.Load(image.data(), image.size())) CheckLoaded(direct, image.data(), image.size());

    MemoryFile file(image.data(), image.size());
    Stamp::CStampFileReader reader(&file, u"store");
    BYTE header[40];
    if (!reader.ReadHeader(header)) return 0;
    const uint64_t needed = Stamp::StoreSize(Stamp::ReadStoreHeader(header, sizeof header));
    if (needed != size) __builtin_trap();  // the header passed against the file's size
    std::vector<BYTE> whole(static_cast<size_t>(needed));
    if (!reader.Read(whole.data(), whole.size())) return 0;
    Stamp::CStampList viaFile;
    if (!viaFile.Load(whole.data(), whole.size())) __builtin_trap();  // the reader's header passes the list
    CheckLoaded(viaFile, whole.data(), whole.size());
    return 0;
}
