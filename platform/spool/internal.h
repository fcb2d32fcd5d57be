// Inside the spooler: the records it keeps in files and the services the
// calls share.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spool/monitorports.h"
#include "platform/spool/spool.h"


namespace zv::spool {

struct Form {
  DWORD flags = FORM_PRINTER;
  std::u16string name;
  SIZEL size{};
  RECTL area{};
};
std::vector<Form> StandardForms();

struct DataValue {
  std::u16string name;
  DWORD type = REG_BINARY;
  std::string bytes;
};

struct PrinterRecord {
  std::u16string name, driver, port, comment, location;
  DWORD attributes = 0;
  bool refuseAdminister = false;
  std::string devmode;  // wide DEVMODE with its private bytes, or empty
  std::vector<DataValue> data;
  std::vector<Form> forms;
  DataValue* FindData(std::u16string_view n);
};

struct DriverRecord {
  DriverSpec spec;
  uint64_t installed = 0;  // FILETIME
};

struct PortRecord {
  std::u16string name;
  PortKind kind = PortKind::File;
  std::u16string monitor{};  // PortKind::Monitor
};

struct JobRecord {
  DWORD id = 0;
  std::u16string document, user, machine, datatype, outputFile, statusText;
  DWORD status = 0;
  DWORD priority = 1;
  DWORD pages = 0;
  uint64_t size = 0;
  uint64_t submitted = 0;  // FILETIME, UTC
  std::string devmode;
  std::string owner;  // the process spooling or sending it (ProcessTag), while it does
};

// Name rules (the printer, port and monitor rules are in spool.h) and folder
// names.
bool ValidDriverName(std::u16string_view name);
std::string FolderName(std::u16string_view name);  // case-folded, escaped

std::filesystem::path SpoolDir();
std::filesystem::path PrinterDir(std::u16string_view printer);
std::filesystem::path PrinterRecordFile(std::u16string_view printer);  // its printer.rec
// The folder of the spooler's locks and port notes, open to its owner only:
// made so, or closed to others when found open (an error when it is not a
// folder or is open to others and someone else's).
std::filesystem::path LockDir(DWORD* error = nullptr);
std::filesystem::path PrinterLockFile(std::u16string_view printer);
std::filesystem::path JobRecordFile(std::u16string_view printer, DWORD id);
std::filesystem::path JobDataFile(std::u16string_view printer, DWORD id);

// Records: read (ERROR_INVALID_PRINTER_NAME / ERROR_UNKNOWN_PRINTER_DRIVER /
// ERROR_INVALID_PARAMETER when missing, ERROR_INVALID_DATA when damaged) and
// written whole by rename. Callers hold the lock that guards the record.
DWORD ReadPrinter(std::u16string_view name, PrinterRecord& out);
// The printer's record as ReadPrinter kept it from its file, while the file
// is still that same file (its device, inode, size and times): true with
// *out set, else false (nothing kept, or the file is another now). Needs no
// lock: every write of a record renames a whole new file over the old one.
bool ReadKeptPrinter(std::u16string_view name, PrinterRecord& out);
DWORD WritePrinterRecord(const PrinterRecord& rec);
DWORD ReadDriver(std::u16string_view name, DriverRecord& out);
DWORD WriteDriver(const DriverRecord& rec);
DWORD ReadPorts(std::vector<PortRecord>& out);
DWORD WritePorts(const std::vector<PortRecord>& ports);
DWORD ReadJob(std::u16string_view printer, DWORD id, JobRecord& out);
DWORD WriteJob(std::u16string_view printer, const JobRecord& rec);
// The same from a record's text (ERROR_INVALID_DATA when it does not parse).
DWORD ParsePrinter(const std::string& text, PrinterRecord& out);
DWORD ParseDriver(const std::string& text, DriverRecord& out);
DWORD ParsePorts(const std::string& text, std::vector<PortRecord>& out);
DWORD ParseJob(const std::string& text, JobRecord& out);
std::vector<DWORD> ListJobIds(std::u16string_view printer);
std::vector<std::u16string> ListPrinterNames();
std::vector<std::u16string> ListDriverNames();

// Sends a finished job's bytes to its port (or its output file) under the
// port's lock. Returns ERROR_SUCCESS or the port's error.
DWORD SendToPort(const PrinterRecord& printer, const JobRecord& job, const std::filesystem::path& data);

// The length a file port's note (left by a sender cut short) gives for the
// port's own file `target`: "LENGTH\nPATH\n" with PATH that file; nothing for
// a note of any other file or one that does not read so.
std::optional<uint64_t> PortNoteLength(std::string_view note, const std::filesystem::path& target);

// The TCP/IP port monitor's registry key for a port.
std::u16string TcpPortKey(std::u16string_view port);

// Ports of named monitors (monitorports.cpp): the values kept under the
// monitor's key when the port is added, and the file its jobs go to.
DWORD StoreMonitorValues(const PortSpec& spec);

// The calling process as a job's owner ("pid start-time", so that a reused
// process id is not taken for the same process), and whether the process a
// tag names still runs.
std::string ProcessTag();
bool ProcessAlive(const std::string& tag);

// Machine and user names for job records.
std::u16string MachineName();
std::u16string UserName();

}  // namespace zv::spool
