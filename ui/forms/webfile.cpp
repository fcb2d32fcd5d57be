/*
 * Finds a network printer's web server, fetches files from it over HTTPS and opens its form
 * preview page. GetPrinterWeb supplies the address and port that the rest works with. HttpGetFile
 * passes the image address through CheckImageAddress and keeps only its path and query, so the
 * connection goes to the printer's own address and port. ShowFormPreviewPage chains GetPrinterWeb
 * and FormPreviewUrl, then hands the result to the shell. No state is kept between calls.
 */
#include "ui/forms/webfile.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "platform/base/strings.h"
#include "platform/inet/shellopen.h"
#include "platform/registry/registry.h"
#include "platform/spool/spool.h"
#include "ui/forms/formfolder.h"
#include "ui/forms/formnames.h"
#include "ui/forms/portclass.h"
#include "ui/forms/portnames.h"

namespace Forms {

namespace {

// Returns false in every case, so a caller can record the reason and leave in one statement. The
// whole result is replaced, so no field survives from an earlier failure.
bool Fail(WebFileResult* why, WebFileError e, DWORD lastError = 0, DWORD status = 0) {
    if (why) *why = WebFileResult{e, lastError, status};
    return false;
}

}  // namespace

bool GetPrinterWeb(const char* printer, const char16_t* libraryPath, PrinterWeb& web) {
    // Resets the port to 443, which then stands unless a valid WebPort is found below.
    web = PrinterWeb();
    char address[260] = {};
    if (ClassifyPrinterPort(printer, libraryPath, address, sizeof address, GetPlatformKind()) != kPortNetwork ||
        !IsDottedIPv4(address, std::strlen(address)))
        return false;
    web.address = address;
    const std::string driver = GetPrinterDriverName(printer);
    HKEY k = nullptr;
    // A backslash in the driver name would make the path reach into a different subkey.
    if (!driver.empty() && driver.find('\\') == std::string::npos &&
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("SOFTWARE\\ZAVRO\\PRINTER\\" + driver).c_str(), 0, KEY_READ, &k) ==
            ERROR_SUCCESS) {
        DWORD type = 0, v = 0, cb = sizeof v;
        // Anything but a four-byte REG_DWORD from 1 to 65535 leaves 443 in place. Without the
        // range check, 70000 would be cut to 4464 by the 16-bit port type.
        if (RegQueryValueExA(k, "WebPort", nullptr, &type, reinterpret_cast<BYTE*>(&v), &cb) == ERROR_SUCCESS &&
            type == REG_DWORD && cb == sizeof v && v >= 1 && v <= 65535)
            web.port = INTERNET_PORT(v);
        RegCloseKey(k);
    }
    return true;
}

std::string WebFileErrorText(const WebFileResult& r) {
    switch (r.error) {
        case WebFileError::None: return "";
        case WebFileError::BadAddress: return "the image address is not a web address of the printer";
        case WebFileError::OtherHost: return "the image address names a host other than the printer";
        case WebFileError::Send: {
            // Codes without a text of their own are shown as a number.
            const char* t = zv::inet::ErrorText(r.lastError);
            return std::string("no reply: ") + (t ? t : "error " + std::to_string(r.lastError));
        }
        case WebFileError::Status: return "the printer answered with status " + std::to_string(r.status);
        case WebFileError::NoLength: return "the reply has no length";
        case WebFileError::TooLarge: return "the reply is larger than " + std::to_string(kMaxWebFile) + " bytes";
        case WebFileError::Short: return "the reply ended before its announced length";
    }
    return "";
}

bool CheckImageAddress(const char* url, const char* printerAddress, std::string& object, WebFileResult* why) {
    object.clear();
    if (!url || std::strlen(url) > kMaxImageAddress) return Fail(why, WebFileError::BadAddress);
    zv::inet::UrlParts parts;
    if (!zv::inet::SplitUrl(url, parts) || (parts.scheme != "http" && parts.scheme != "https"))
        return Fail(why, WebFileError::BadAddress);
    // The host must equal the printer's address as text, so 127.0.0.1.example does not pass as
    // 127.0.0.1. A printer without a dotted address is reported as OtherHost too.
    if (!printerAddress || !IsDottedIPv4(printerAddress, std::strlen(printerAddress)) || parts.host != printerAddress)
        return Fail(why, WebFileError::OtherHost);
    object = parts.object;
    return true;
}

bool HttpGetFile(HINTERNET internet, const char16_t* url, const PrinterWeb& web, std::vector<BYTE>& data,
                 WebFileResult* why) {
    data.clear();
    if (why) *why = WebFileResult();
    if (!url) return Fail(why, WebFileError::BadAddress);
    const std::u16string wide(url);
    // Bounds the text before it is converted; CheckImageAddress applies the limit again to the
    // UTF-8 bytes.
    if (wide.size() > kMaxImageAddress) return Fail(why, WebFileError::BadAddress);
    std::string object;
    if (!CheckImageAddress(zv::ToUtf8(wide).c_str(), web.address.c_str(), object, why)) return false;

    const std::u16string host = zv::ToU16(web.address), path = zv::ToU16(object);
    HINTERNET connect = InternetConnectW(internet, host.c_str(), web.port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!connect) return Fail(why, WebFileError::Send, GetLastError());
    // The secure flag makes this HTTPS even for an http address, and the reload flag avoids a
    // cached copy.
    HINTERNET request = HttpOpenRequestW(connect, u"GET", path.c_str(), u"HTTP/1.1", nullptr, nullptr,
                                         INTERNET_FLAG_SECURE | INTERNET_FLAG_RELOAD, 0);
    bool ok = false;
    if (!request) {
        Fail(why, WebFileError::Send, GetLastError());
    } else if (!HttpSendRequestW(request, nullptr, 0, nullptr, 0)) {
        // Read at once, before another call can change it.
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_TOO_LARGE) Fail(why, WebFileError::TooLarge);
        else Fail(why, WebFileError::Send, e);
    } else {
        DWORD status = 0, length = 0, cb = sizeof status;
        // If the query itself fails, status stays 0 and is reported that way. A redirect such as
        // 302 is also an error here.
        if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &cb, nullptr) ||
            status != 200) {
            Fail(why, WebFileError::Status, 0, status);
        } else if (cb = sizeof length;
                   !HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &cb, nullptr)) {
            // A length too big for a DWORD is an overflow and so counts as too large, not as
            // missing.
            Fail(why, GetLastError() == ERROR_ARITHMETIC_OVERFLOW ? WebFileError::TooLarge : WebFileError::NoLength);
        } else if (length > kMaxWebFile) {
            Fail(why, WebFileError::TooLarge);
        } else {
            // Allocated only after the length has passed the 8 MB limit, so the printer's header
            // cannot demand more.
            data.assign(length, 0);
            // Each read continues where the last one stopped: with 5006 bytes announced and 4096
            // received, the next asks for 910 at offset 4096. A failed or empty read ends the
            // loop. A length of 0 skips it and succeeds with no data.
            DWORD got = 0, n = 0;
            while (got < length && InternetReadFile(request, data.data() + got, length - got, &n) && n) got += n;
            if (got < length) {
                // Callers get the whole file or nothing.
                data.clear();
                Fail(why, WebFileError::Short);
            } else {
                ok = true;
            }
        }
        InternetCloseHandle(request);
    }
    InternetCloseHandle(connect);
    return ok;
}

std::string FormPreviewUrl(const PrinterWeb& web, const char* formName) {
    if (!formName || !IsValidFormName(formName) || !IsDottedIPv4(web.address.c_str(), web.address.size())) return {};
    std::string url = "https://" + web.address;
    if (web.port != INTERNET_DEFAULT_HTTPS_PORT) url += ":" + std::to_string(web.port);
    url += "/formpreview.cgi?form=";
    static const char kHex[] = "0123456789ABCDEF";
    // Unsigned, because isalnum and the table index below need non-negative values.
    for (const unsigned char c : std::string(formName)) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            url += char(c);
        } else {
            url += '%';
            // High half first: an opening bracket is 0x28, giving %28.
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

int ShowFormPreviewPage(HWND window, const char* printer, const char16_t* libraryPath, const char* formName) {
    PrinterWeb web;
    if (!GetPrinterWeb(printer, libraryPath, web)) return 1;
    const std::string url = FormPreviewUrl(web, formName);
    // An empty URL means that the name or address was refused, so the shell is not called.
    if (!url.empty()) ShellExecuteA(window, nullptr, url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return 1;
}

}  // namespace Forms
