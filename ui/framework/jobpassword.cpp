/*
 * Reads, checks and writes a model's default job password in the settings store. Reading and
 * writing share one text check, so a stored value of another form is not returned and a new one is
 * not written. Writing goes through OpenModelKey, which can create the model's key, while reading
 * only opens an existing one.
 */
#include "ui/framework/jobpassword.h"

#include "common/audf.h"
#include "common/job_password_block.h"
#include "ui/core/settingsvalues.h"
#include "ui/framework/installservices.h"

namespace UIProc {

bool IsDefaultJobPasswordText(std::u16string_view text) {
    if (text.size() != 4) return false;
    for (char16_t c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

bool ReadDefaultJobPassword(const WCHAR* installName, std::string* out) {
    if (out == nullptr) return false;
    out->clear();
    if (installName == nullptr || *installName == 0) return false;
    const std::u16string path = std::u16string(DDI::kSettingsBase) + installName;
    HKEY key = nullptr;
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ, &key, nullptr) != 0) return false;
    WCHAR text[16] = {};
    // One character is held back: 30 of the 32 bytes are offered, so the zeroed last element
    // terminates the text whatever was stored.
    DWORD type = 0, size = sizeof text - sizeof(WCHAR);
    const bool read = ZVAUDFQueryValueEx(key, kDefaultJobPasswordValue, nullptr, &type, reinterpret_cast<BYTE*>(text),
                                         &size) == 0;
    ZVAUDFCloseKey(key);
    std::u16string_view value(text);
    const bool ok = read && type == REG_SZ && IsDefaultJobPasswordText(value);
    if (ok) out->assign(value.begin(), value.end());
    // The view refers to this buffer, so the wipe must follow the copy into out; it runs for
    // rejected values too.
    zv::jpb::Wipe(text, sizeof text);
    return ok;
}

bool WriteDefaultJobPassword(const WCHAR* installName, std::u16string_view digits) {
    if (!digits.empty() && !IsDefaultJobPasswordText(digits)) return false;
    HKEY key = nullptr;
    if (!DDI::OpenModelKey(installName, &key)) return false;
    DWORD rc = 0;
    if (digits.empty()) {
        rc = ZVAUDFDeleteValue(key, kDefaultJobPasswordValue);
        // Removing a value that does not exist counts as success.
        if (rc == ERROR_FILE_NOT_FOUND) rc = 0;
    } else {
        const std::u16string text(digits);
        // Four digits and the terminator make 10 bytes.
        rc = ZVAUDFSetValueEx(key, kDefaultJobPasswordValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
    }
    ZVAUDFCloseKey(key);
    return rc == 0;
}

}  // namespace UIProc
