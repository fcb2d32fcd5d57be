// The form back end's binding of the bidirectional library and its exchanges.
#include "ui/printer/formchannel.h"

#include <cstring>
#include <vector>

#include "platform/module/module.h"

namespace Printer {

namespace {

// A colon counts as a folder mark, so "C:x.dll" is not taken for a bare name; QkapiPath then
// refuses it, because IsAbsolute wants a separator after the colon.
bool HasFolder(const std::u16string& name) {
    return name.find(u'\\') != std::u16string::npos || name.find(u'/') != std::u16string::npos ||
           name.find(u':') != std::u16string::npos;
}

// "C:x" and a single leading backslash fail, as both depend on the current drive or folder.
bool IsAbsolute(const std::u16string& p) {
    if (p.size() >= 3 && p[1] == u':' && (p[2] == u'\\' || p[2] == u'/')) return true;
    return !p.empty() && (p[0] == u'/' || (p.size() > 1 && p[0] == u'\\' && p[1] == u'\\'));
}

std::u16string Join(const std::u16string& folder, const std::u16string& name) {
    // An empty folder must give an empty path; the bare name alone would send the loader through
    // its search order.
    if (folder.empty()) return {};
    std::u16string p = folder;
    if (p.back() != u'\\' && p.back() != u'/') p += u'\\';
    return p + name;
}

template <typename Fn>
bool Resolve(HMODULE m, const char* name, Fn& out) {
    out = reinterpret_cast<Fn>(GetProcAddress(m, name));
    return out != nullptr;
}

}  // namespace

std::u16string QkapiPath(const std::u16string& driverFolder, const std::u16string& name,
                         const std::u16string& iniModule) {
    const std::u16string& use = name.empty() ? iniModule : name;
    if (use.empty()) return {};
    if (HasFolder(use)) return IsAbsolute(use) ? use : std::u16string();
    // Neither holds a separator, so both get past the folder test and would join to a folder
    // instead of a module.
    if (use == u"." || use == u"..") return {};
    const std::u16string joined = Join(driverFolder, use);
    return IsAbsolute(joined) ? joined : std::u16string();
}

int LoadQkapi(QkapiBinding& binding, const std::u16string& path) {
    // Whatever the binding held is overwritten without being released, so a loaded one has to go
    // through UnbindQkapi first.
    binding = QkapiBinding{};
    if (!IsAbsolute(path)) return 0;
    binding.module = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
    return binding.module != nullptr ? 1 : 0;
}

LONG BindQkapi(QkapiBinding& b) {
    if (b.module == nullptr) return 0;
    const bool all = Resolve(b.module, "QKInitialize", b.initialize) && Resolve(b.module, "QKRelease", b.release) &&
                     Resolve(b.module, "QKGetDeviceID", b.getDeviceId) &&
                     Resolve(b.module, "QKGetAvailableChannel", b.getAvailableChannel) &&
                     Resolve(b.module, "QKOpenChannel", b.openChannel) &&
                     Resolve(b.module, "QKCloseChannel", b.closeChannel) &&
                     Resolve(b.module, "QKGetStatus", b.getStatus) && Resolve(b.module, "QKSend", b.send) &&
                     Resolve(b.module, "QKReceive", b.receive);
    LONG result = 0;
    if (all) {
        result = b.initialize();
        if (result == 0) return 1;
        // 1 is this function's own success value, so the same answer from QKInitialize, a failure
        // there, is passed on as -1.
        if (result == 1) result = -1;
    }
    FreeLibrary(b.module);
    // The function pointers lead into the unloaded module and must go with it; a later UnbindQkapi
    // then finds no module and answers 1.
    b = QkapiBinding{};
    return result;
}

LONG UnbindQkapi(QkapiBinding& b) {
    if (b.module == nullptr) return 1;
    // A library that was loaded but not yet bound has no release function and is simply unloaded.
    if (b.release != nullptr) {
        const LONG r = b.release();
        if (r != 0) return r;
    }
    FreeLibrary(b.module);
    b = QkapiBinding{};
    return 1;
}

LONG OpenPrinterChannel(QkapiBinding& b, const char* printer, LONG type) {
    if (b.getAvailableChannel == nullptr || b.openChannel == nullptr) return -5;
    const int attempts = type == kFormChannelJobLanguage ? 10 : 1;
    LONG result = -13;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        DWORD size = 0;
        // The probe without a buffer has to answer kQkMoreData, and the size is capped before it
        // is used for the allocation. A failure in the loop moves on to the next attempt, if one
        // is left; the result of the last attempt is what the caller gets.
        if (b.getAvailableChannel(1, printer, nullptr, &size) != kQkMoreData || size > kMaxLibraryAnswer) {
            result = -5;
            continue;
        }
        std::vector<BYTE> list;
        try {
            list.assign(size, 0);
        } catch (const std::bad_alloc&) {
            result = -5;
            continue;
        }
        DWORD got = size;
        const LONG r = b.getAvailableChannel(1, printer, list.data(), &got);
        if (r <= 0) {
            result = r;
            continue;
        }
        // The entries are the size the library answered, divided by 8.
        const size_t entries = (got < size ? got : size) / 8;
        // The division drops a partial entry: 20 bytes give 2 entries. Taking the smaller of got
        // and size keeps the reads inside the list.
        bool found = false;
        for (size_t i = 0; i < entries && !found; ++i) {
            uint32_t bits = 0;
            std::memcpy(&bits, list.data() + i * 8, 4);
            // Sharing one bit is enough, equality is not needed: an entry of 6 serves type 4,
            // since 6 & 4 is 4.
            found = (bits & uint32_t(type)) != 0;
        }
        if (!found) {
            result = -5;
            continue;
        }
        const LONG h = b.openChannel(1, printer, type);
        if (h > 0) return h;
        result = h;
    }
    return result;
}

int SnmpSendReceive(const char* printer, QkapiBinding& b, const BYTE* request, LONG length, BYTE* reply,
                    DWORD capacity, DWORD* received, const ReplyFilter& filter) {
    if (length <= 0 || reply == nullptr || received == nullptr) return 0;
    *received = 0;
    const LONG h = OpenPrinterChannel(b, printer, kFormChannelSnmp);
    if (h <= 0) return 0;
    const HANDLE channel = ChannelHandle(h);
    int ok = 0;
    if (b.send(channel, request, DWORD(length)) >= length) {
        for (int n = 0; n < kMaxForeignReplies; ++n) {
            DWORD size = capacity;
            const LONG count = b.receive(channel, reply, &size, CurrentTimeouts().formReceiveMs);
            // A count past the buffer is the library's fault: nothing is taken.
            if (count <= 0 || DWORD(count) > capacity) break;
            // count may equal capacity, which puts this zero at reply[capacity]; hence the extra
            // byte the caller provides.
            reply[count] = 0;
            // A refused datagram has already overwritten reply, but the received length stays 0
            // until one is accepted.
            if (filter && !filter(reply, DWORD(count))) continue;
            *received = DWORD(count);
            ok = 1;
            break;
        }
    }
    b.closeChannel(channel);
    return ok;
}

LONG SendFormListInquiry(const char* printer, QkapiBinding& b, BYTE* reply, DWORD capacity, DWORD* received) {
    if (received == nullptr) return -5;
    *received = 0;
    const LONG h = OpenPrinterChannel(b, printer, kFormChannelJobLanguage);
    if (h <= 0) return h;
    const HANDLE channel = ChannelHandle(h);
    // The terminating zero is not sent: 19 - 1 = 18 bytes.
    const DWORD length = sizeof kFormListInquiry - 1;
    const LONG sent = b.send(channel, reinterpret_cast<const BYTE*>(kFormListInquiry), length);
    if (sent < LONG(length)) {
        b.closeChannel(channel);
        return sent;
    }
    // size goes in as the capacity, and the failure path hands it back as the received length, so
    // a caller can ask with a null buffer first and then allocate.
    DWORD size = capacity;
    LONG r = b.receive(channel, reply, &size, CurrentTimeouts().formReceiveMs);
    if (r > 0 && (reply == nullptr || DWORD(r) > capacity)) r = -5;  // more than the buffer holds
    if (r > 0) {
        b.closeChannel(channel);
        *received = DWORD(r);
        return 0;
    }
    *received = size;
    b.closeChannel(channel);
    return r;
}

}  // namespace Printer
