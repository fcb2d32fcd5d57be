// UIProc::COstrel: the launcher of the status utility, a program outside the
// package.  The driver INI names the utility's interface library (file kind
// 102, "RVM7Module"); the launcher asks it for an information block
// ("QSM_GetInfoW", else "QSM_GetInfo") that names the utility's programs and
// folder, and starts the program of a request with its arguments:
//
//   0 status dialog, 1 functions, 3 job notification, 4 online ordering:
//       program /F <parameter file>
//   2 version: program /P <printer> /V
//
// The information block holds 64-bit pointers to its texts (UTF-16 for a
// block of "QSM_GetInfoW", kind 4; ANSI for one of "QSM_GetInfo", kind 3).
// The library that made it is freed before they are read, so a text is taken
// only when its pointer lies inside the block and the text ends inside it: a
// block with any other pointer counts as no utility (kind 0).
//
// A start never goes through a shell.  The command line is built from an
// argument vector with the platform's quoting (zv::BuildCommandLine), so a
// blank, a quote or a trailing backslash in a value reaches the program as
// part of one argument, and the program is also named apart from the command
// line, so no word of it chooses the program.  A program path that holds a
// double quote cannot be quoted and starts nothing.
//
// The parameter file (printer, driver, port, model and, for a job, the
// machine, user and document names) is made by GetTempFileNameW in the user's
// own temporary folder: a new file (never one that was there), readable by
// its owner only, written without following a link.  A double quote, CR or
// LF inside a value becomes a blank, so a value can add no line.  When the
// write or the start fails the file is removed before the launcher answers 0;
// after a successful start the file is the utility's to read and remove (the
// launcher never waits for the program and does not delete old files).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "ui/core/errortrap.h"

namespace UIProc {

class COstrel : public CErrorTrap {
public:
    // Offsets of the information block's fields.
    static constexpr size_t kProgramDialog = 8;   // requests 0 and 2
    static constexpr size_t kProgramFunctions = 16;  // requests 1 and 4
    static constexpr size_t kProgramJob = 24;     // request 3
    static constexpr size_t kBidiLibrary = 48;
    static constexpr size_t kFolder = 56;
    static constexpr size_t kJobSupported = 68;  // 1: request 3 is offered
    static constexpr size_t kFlags = 72;         // bit 0: UTF-16 parameter file (kind 4 only)
    // A block must reach past the flags word.
    static constexpr size_t kMinimumBlock = 76;
    // The most the launcher takes from a library.
    static constexpr size_t kMaximumBlock = 1 << 20;
    // Bytes of the document name of a job (ANSI), without a half character.
    static constexpr size_t kDocumentBytes = 259;

    COstrel() = default;
    ~COstrel() override = default;
    COstrel(const COstrel&) = delete;
    COstrel& operator=(const COstrel&) = delete;

    // Keeps the printer, driver and port names and the driver data file (the
    // path of the driver INI), then LoadInformation.  0 when the printer name
    // or the data file is missing or no block was found.
    int Initialize(const WCHAR* printerName, const WCHAR* driverName, const WCHAR* portName,
                   const WCHAR* dataFile);
    // Frees the block held, then loads the interface library the INI names
    // (file kind 102) and asks it for its block: 1 when one is held.
    int LoadInformation();
    // Takes a block made elsewhere (the seam of the tests and the fuzz
    // target): the pointers inside are checked as those of a library's block.
    // 1 when it is held, else 0 (kind 0).
    int AdoptInformation(std::vector<BYTE> block, int kind);

    // 4, 3 or 0 (none).
    int Kind() const { return kind_; }
    size_t BlockSize() const { return block_.size(); }
    // Whether a block is held (the manager's "status utility available").
    bool Available() const { return kind_ != 0 && !block_.empty(); }

    // Starts the program of a request: 1 when it was started, else 0.  The
    // five texts are used by request 3 only and may be null.
    int Execute(int request, const WCHAR* host, const WCHAR* user, const WCHAR* document, const WCHAR* jobId,
                const WCHAR* time);
    // The program of a request: the folder, a backslash and the program's
    // file name.  0 for a request outside 0-4 or without a block or texts.
    int GetProgramPath(int request, std::u16string& out) const;
    // The bidirectional library the utility uses, as ANSI text: 0 without a
    // block.
    int GetBidiLibraryPath(std::string& out) const;
    // Writes the parameter file of a request and gives its full name: 0 for
    // request 2, a request outside 0-4, or when the file cannot be made or
    // written (nothing is left behind then).
    int WriteParameterFile(int request, const WCHAR* host, const WCHAR* user, const WCHAR* document,
                           const WCHAR* jobId, const WCHAR* time, std::u16string& fileName);
    // The text of the parameter file of a request as it is written (bytes).
    std::string ParameterText(int request, const WCHAR* host, const WCHAR* user, const WCHAR* document,
                              const WCHAR* jobId, const WCHAR* time) const;

    // The document name as a job passes it: cut to at most 259 ANSI bytes,
    // never within a character.
    static std::u16string CutDocumentName(const std::u16string& document);
    // A value as it stands between the quotes of the parameter file: every
    // double quote, CR and LF becomes a blank.
    static std::u16string CleanValue(const std::u16string& value);
    // The argument vector of a request after the program (also the one the
    // command line carries).
    static std::vector<std::u16string> Arguments(int request, const std::u16string& printerName,
                                                 const std::u16string& parameterFile);

private:
    // The text a field points at; false when the pointer is null or lies
    // outside the block or the text does not end inside it.
    bool Text(size_t offset, std::u16string& out) const;
    bool PointersInside() const;
    std::u16string ModelName() const;

    std::vector<BYTE> block_;
    int kind_ = 0;
    std::u16string printerName_;
    std::u16string driverName_;
    std::u16string portName_;
    std::u16string dataFile_;
};

}  // namespace UIProc
