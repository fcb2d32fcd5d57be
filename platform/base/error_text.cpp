/*
 * Turns a Win32 error code into a short lower-case phrase that can finish a message. One switch
 * maps each listed code to its words, and any other code comes out as its decimal number, so a
 * caller gets a non-empty string for every value. Nothing is kept between calls, and the phrases
 * tell a person what happened rather than letting code recover the number.
 */
#include "platform/base/error_text.h"

#include "platform/base/files.h"

namespace zv {

namespace {
// Two codes the file layer gives by number (an unsupported move across
// disks, and any failure of the device itself).
constexpr DWORD kNotSameDevice = 17;
constexpr DWORD kGenFailure = 31;
}  // namespace

std::string ErrorText(DWORD code) {
  // Two labels of the same value do not compile, so a new code must differ in number from every
  // case here, the two constants above included.
  switch (code) {
    case ERROR_SUCCESS: return "no error";
    case ERROR_FILE_NOT_FOUND: return "file not found";
    case ERROR_PATH_NOT_FOUND: return "folder not found";
    case ERROR_TOO_MANY_OPEN_FILES: return "too many open files";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_INVALID_HANDLE: return "no such printer or handle";
    // Two codes for one condition share a phrase, so the words do not say which was set.
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "not enough memory";
    case ERROR_BAD_FORMAT: return "not in the expected format";
    case ERROR_INVALID_DATA: return "its record is damaged";
    case ERROR_WRITE_FAULT: return "the data could not be written";
    case ERROR_READ_FAULT: return "the data could not be read";
    case ERROR_SHARING_VIOLATION: return "in use by another process";
    case ERROR_NOT_SUPPORTED: return "not supported";
    // CREATE_NEW in files.cpp sets the first of these for an existing file, MovePath the second
    // for an occupied target.
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "it exists already";
    case ERROR_PRINT_CANCELLED: return "the job was cancelled";
    case ERROR_INVALID_PARAMETER: return "an invalid name or value";
    case ERROR_DISK_FULL: return "disk full";
    case ERROR_INSUFFICIENT_BUFFER: return "the buffer is too small";
    case ERROR_INVALID_NAME: return "not a valid name";
    case ERROR_INVALID_LEVEL: return "an information level not supported";
    case ERROR_MOD_NOT_FOUND: return "a module it needs is not installed";
    case ERROR_PROC_NOT_FOUND: return "a module lacks an entry point it needs";
    case ERROR_BAD_PATHNAME: return "not a usable path";
    case ERROR_FILENAME_EXCED_RANGE: return "the name is too long";
    case ERROR_DIRECTORY: return "not a folder";
    case ERROR_DIR_NOT_EMPTY: return "the folder is not empty";
    // MovePath sets this number when a rename would cross disks and either copying was not allowed
    // or the source is a folder.
    case kNotSameDevice: return "it cannot be moved to another disk";
    case kGenFailure: return "the device failed";
    case ERROR_FILE_TOO_LARGE: return "the file is too large";
    case ERROR_CANTOPEN: return "cannot be opened";
    case ERROR_CANTREAD: return "cannot be read";
    case ERROR_CANTWRITE: return "cannot be written";
    case ERROR_NOT_FOUND: return "not found";
    case ERROR_CANCELLED: return "cancelled";
    case ERROR_CONNECTION_REFUSED: return "the printer refused the connection";
    case ERROR_TIMEOUT: return "timed out";
    case ERROR_UNKNOWN_PORT: return "unknown port";
    case ERROR_UNKNOWN_PRINTER_DRIVER: return "unknown printer driver";
    case ERROR_INVALID_PRINTER_NAME: return "no such printer";
    case ERROR_INVALID_DATATYPE: return "a data type the printer does not take";
    case ERROR_INVALID_FORM_NAME: return "no such form";
    case ERROR_INVALID_FORM_SIZE: return "a form of no size";
    case ERROR_INVALID_PRINTER_STATE: return "the printer is not in a state to do that";
    case ERROR_SPL_NO_STARTDOC: return "no document was started";
    // Code 1234, with no case above, gives "error 1234".
    default: return "error " + std::to_string(code);
  }
}

}  // namespace zv
