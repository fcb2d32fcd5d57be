// Files of a network printer's web server (the forms' preview images): the
// image address checked against the printer, fetched over HTTPS on the
// printer's web port.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/inet/inet.h"

namespace Forms {

// Image addresses longer than this (in characters) are refused.
constexpr size_t kMaxImageAddress = 260;
// The largest file taken from a printer.
constexpr DWORD kMaxWebFile = 8 * 1024 * 1024;

// The printer's address (dotted IPv4) and its web port.
struct PrinterWeb {
    std::string address;
    INTERNET_PORT port = INTERNET_DEFAULT_HTTPS_PORT;
};

// The web side of a network printer: its classified address and the port
// of the DWORD value "WebPort" of its model's key of the settings store
// (SOFTWARE\ZAVRO\PRINTER\<driver>), 443 when missing.  False when the
// printer is not a network printer with an address.
bool GetPrinterWeb(const char* printer, const char16_t* libraryPath, PrinterWeb& web);

// Why a fetch gave no data.
enum class WebFileError {
    None,
    BadAddress,  // not an http or https URL of printable ASCII within 260 characters, or with a user
    OtherHost,   // a host other than the printer's address
    Send,        // no connection or reply; the last error says why
    Status,      // a reply other than 200
    NoLength,    // no usable Content-Length
    TooLarge,    // a length above kMaxWebFile
    Short,       // fewer bytes than the length announced
};
struct WebFileResult {
    WebFileError error = WebFileError::None;
    DWORD lastError = 0;  // of WebFileError::Send
    DWORD status = 0;     // of WebFileError::Status
};
// A sentence for a result.
std::string WebFileErrorText(const WebFileResult& r);

// The object (path and query) to request of the printer for an image
// address, or false when the address is not the printer's (see the errors).
bool CheckImageAddress(const char* url, const char* printerAddress, std::string& object, WebFileResult* why);

// GET of an image address over HTTPS from the printer's address and web
// port, whatever scheme and port the address names: true with the body of a
// 200 reply whose Content-Length is the number of bytes that arrived.
bool HttpGetFile(HINTERNET internet, const char16_t* url, const PrinterWeb& web, std::vector<BYTE>& data,
                 WebFileResult* why);

// The preview page of a form of a network printer:
// "https://ADDRESS[:PORT]/formpreview.cgi?form=NAME" with the name
// percent-encoded, for a printer with a dotted IPv4 address and a name that
// follows the form-name rule; empty otherwise.
std::string FormPreviewUrl(const PrinterWeb& web, const char* formName);
// Opens that page with the shell for a network printer; nothing for other
// printers or names.  Always 1.
int ShowFormPreviewPage(HWND window, const char* printer, const char16_t* libraryPath, const char* formName);

}  // namespace Forms
