// PTProvider::CPageDevmodeSnapshotCommon.  The snapshot carries the whole
// DEVMODE but the confidential job's texts (password, user id, job name):
// a ticket is handed to applications and stored, so those bytes are zero in
// every snapshot written and ignored in every snapshot read; a ticket turned
// back into a DEVMODE keeps the texts of the DEVMODE it is merged into.  Its
// text is never traced or logged.
#include "ui/printticket/devmodesnapshot.h"

#include <cstring>
#include <new>

#include "platform/base/memory.h"
#include "ui/printticket/base64.h"
#include "ui/settings/driver_devmode.h"

namespace PTProvider {

namespace {

// The standard DEVMODE fields up to and including dmDriverExtra.
constexpr size_t kDeclaredSizeEnd = DriverDevmode::kDmDriverExtra + 2;

// A block of the process heap, freed on every path.
struct HeapBlock {
    explicit HeapBlock(size_t n) : p(static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, n))) {}
    explicit HeapBlock(BYTE* owned) : p(owned) {}
    ~HeapBlock() {
        if (p != nullptr) HeapFree(GetProcessHeap(), 0, p);
    }
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;
    BYTE* p;
};

// The text of n bytes: S_OK, E_OUTOFMEMORY or E_FAIL.
HRESULT Encode(const BYTE* bytes, size_t n, std::u16string* text) {
    if (n > size_t(0x7FFFFFFF)) return E_FAIL;
    try {
        return EncodeBase64(bytes, static_cast<LONG>(n), text) ? S_OK : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace

void CPageDevmodeSnapshotCommon::KeepSecretsOfTheDevmode(BYTE* decoded, size_t size) {
    // The decoded bytes take the current DEVMODE's texts; without one (or when
    // it cannot be read) they stay blank.
    BlankDriverDevmodeSecrets(decoded, size);
    const DWORD own = DataManager()->GetDevmodeSize();
    if (own < DriverDevmode::kSecretsEnd || size < DriverDevmode::kSecretsEnd) return;
    HeapBlock current(own);
    if (current.p == nullptr || DataManager()->GetDevmode(own, current.p) != S_OK) return;
    std::memcpy(decoded + DriverDevmode::kSecretsBegin, current.p + DriverDevmode::kSecretsBegin,
                DriverDevmode::kSecretsEnd - DriverDevmode::kSecretsBegin);
}

CPageDevmodeSnapshotCommon::CPageDevmodeSnapshotCommon(CPTDataManagerPage* dataManager) {
    SetKeyword(kSnapshotKeyword, kPrivateUri, 0);
    Initialize(dataManager);
}

HRESULT CPageDevmodeSnapshotCommon::LoadValues() {
    SetLoaded();
    return S_OK;
}

HRESULT CPageDevmodeSnapshotCommon::SetValue(LONG, const KeywordExtra* extra) {
    if (extra == nullptr || DataManager() == nullptr) return E_FAIL;
    const std::u16string& text = extra->text;
    if (text.empty() || text.size() > size_t(0x7FFFFFFF)) return E_FAIL;
    const size_t bytes = text.size() * 3 / 4;
    if (bytes == 0) return E_FAIL;
    HeapBlock buffer(bytes);
    if (buffer.p == nullptr) return E_OUTOFMEMORY;
    LONG count = static_cast<LONG>(bytes);
    if (!DecodeBase64(text.data(), static_cast<LONG>(text.size()), buffer.p, &count)) return E_FAIL;
    // The bytes must hold the DEVMODE they declare.
    if (size_t(count) < kDeclaredSizeEnd) return E_FAIL;
    const auto* dm = reinterpret_cast<const DEVMODEW*>(buffer.p);
    if (size_t(count) < size_t(dm->dmSize) + dm->dmDriverExtra) return E_FAIL;
    KeepSecretsOfTheDevmode(buffer.p, size_t(count));
    return DataManager()->SetDevmode(buffer.p) == S_OK ? S_OK : E_FAIL;
}

HRESULT CPageDevmodeSnapshotCommon::GetValue(LONG*, std::u16string* text) {
    if (text == nullptr) return E_INVALIDARG;
    if (DataManager() == nullptr) return E_FAIL;
    const DWORD size = DataManager()->GetDevmodeSize();
    if (size == 0) return E_FAIL;
    HeapBlock buffer(size);
    if (buffer.p == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = DataManager()->GetDevmode(size, buffer.p);
    if (FAILED(hr)) return hr;
    BlankDriverDevmodeSecrets(buffer.p, size);
    std::u16string encoded;
    hr = Encode(buffer.p, size, &encoded);
    if (hr != S_OK) return hr;
    *text = std::move(encoded);
    return S_OK;
}

HRESULT CPageDevmodeSnapshotCommon::GetStringParameterLimits(StringParameterLimits* limits) {
    if (limits == nullptr) return E_INVALIDARG;
    if (DataManager() == nullptr) return E_FAIL;
    DWORD size = 0;
    BYTE* copy = nullptr;
    HRESULT hr = DataManager()->GetPrinterDevmode(&size, &copy);
    if (FAILED(hr)) return hr;
    HeapBlock owned(copy);
    BlankDriverDevmodeSecrets(copy, size);
    std::u16string text;
    hr = Encode(copy, size, &text);
    if (hr != S_OK) return hr;
    limits->minLength = 0;
    limits->maxLength = kSnapshotMaxLength;
    limits->defaultText = std::move(text);
    return S_OK;
}

HRESULT CPageDevmodeSnapshotCommon::AddToPrintCapabilities(const Document& document) {
    return AddParameterDef(document, u"string", u"base64", u"Optional");
}

HRESULT CPageDevmodeSnapshotCommon::ReadFromPrintTicket() { return ReadParameterInit(u"string"); }

HRESULT CPageDevmodeSnapshotCommon::WriteToPrintTicket(const Document& document) {
    return WriteParameterInit(document, u"string");
}

HRESULT CPageDevmodeSnapshotCommon::ValidateInPrintTicket(const Document& document) {
    return ValidateParameterInit(document, u"string");
}

}  // namespace PTProvider
