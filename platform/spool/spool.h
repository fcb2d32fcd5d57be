// The spooler: installed drivers, printers, ports, forms and jobs of the
// simulated machine, kept in files under $ZV_ROOT/spool/ so that every process
// of the machine sees one spooler. The calls are those of Win32 with UTF-16
// (char16_t) text in the W forms and ANSI-code-page text in the A forms.
//
// Where things live:
//   $ZV_ROOT/spool/ports.rec                   the ports
//   $ZV_ROOT/spool/drivers/<name>.rec          an installed driver
//   $ZV_ROOT/spool/printers/<name>/printer.rec a printer, its DEVMODE, data, forms
//   $ZV_ROOT/spool/printers/<name>/jobs/       its jobs (record + spooled bytes)
//   the driver's files: a folder per driver in the spooler's driver folder
//   ("C:\Windows\System32\spool\drivers\x64\3\<driver>\"), so that the paths
//   GetPrinterDriver gives are Windows paths the file layer maps.
//
// Jobs: StartDocPrinter gives a job id (ids increase per printer); WritePrinter
// spools bytes; EndDocPrinter sends the whole job to the port under the port's
// lock, so two processes printing to one port keep their jobs whole and apart.
// A port that cannot take the job makes EndDocPrinter (or SetJob resume /
// restart) fail with the port's error; the job stays, in error, for a restart.
//
// Ports: a file port (its name is the Windows path of the file; jobs are
// appended), "NulPort" (bytes are discarded), Standard TCP/IP ports (RAW to
// the address and port kept under the port monitor's registry key; only
// loopback addresses are used) and ports of other named monitors (jobs are
// appended to a file of the spooler's, see platform/spool/monitorports.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/types.h"

constexpr DWORD ERROR_PRINTER_ALREADY_EXISTS = 1802;
constexpr DWORD ERROR_INVALID_ENVIRONMENT = 1805;

// ---- Access rights, attributes, flags ---------------------------------------
constexpr DWORD SERVER_ACCESS_ADMINISTER = 0x00000001;
constexpr DWORD SERVER_ACCESS_ENUMERATE = 0x00000002;
constexpr DWORD PRINTER_ACCESS_ADMINISTER = 0x00000004;
constexpr DWORD PRINTER_ACCESS_USE = 0x00000008;
constexpr DWORD PRINTER_ACCESS_MANAGE_LIMITED = 0x00000040;
constexpr DWORD PRINTER_ALL_ACCESS = 0x000F000C;
constexpr DWORD SERVER_ALL_ACCESS = 0x000F0003;

constexpr DWORD PRINTER_ATTRIBUTE_QUEUED = 0x00000001;
constexpr DWORD PRINTER_ATTRIBUTE_DIRECT = 0x00000002;
constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x00000004;
constexpr DWORD PRINTER_ATTRIBUTE_SHARED = 0x00000008;
constexpr DWORD PRINTER_ATTRIBUTE_NETWORK = 0x00000010;
constexpr DWORD PRINTER_ATTRIBUTE_HIDDEN = 0x00000020;
constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
constexpr DWORD PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS = 0x00000100;
constexpr DWORD PRINTER_ATTRIBUTE_WORK_OFFLINE = 0x00000400;

constexpr DWORD PRINTER_ENUM_DEFAULT = 0x00000001;
constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x00000004;
constexpr DWORD PRINTER_ENUM_NAME = 0x00000008;

constexpr DWORD JOB_CONTROL_PAUSE = 1;
constexpr DWORD JOB_CONTROL_RESUME = 2;
constexpr DWORD JOB_CONTROL_CANCEL = 3;
constexpr DWORD JOB_CONTROL_RESTART = 4;
constexpr DWORD JOB_CONTROL_DELETE = 5;

constexpr DWORD JOB_STATUS_PAUSED = 0x00000001;
constexpr DWORD JOB_STATUS_ERROR = 0x00000002;
constexpr DWORD JOB_STATUS_DELETING = 0x00000004;
constexpr DWORD JOB_STATUS_SPOOLING = 0x00000008;
constexpr DWORD JOB_STATUS_PRINTING = 0x00000010;
constexpr DWORD JOB_STATUS_OFFLINE = 0x00000020;
constexpr DWORD JOB_STATUS_PRINTED = 0x00000080;
constexpr DWORD JOB_STATUS_DELETED = 0x00000100;
constexpr DWORD JOB_STATUS_RESTART = 0x00000800;
constexpr DWORD JOB_STATUS_COMPLETE = 0x00001000;

constexpr DWORD FORM_USER = 0x00000000;
constexpr DWORD FORM_BUILTIN = 0x00000001;
constexpr DWORD FORM_PRINTER = 0x00000002;

constexpr DWORD PORT_TYPE_WRITE = 0x0001;
constexpr DWORD PORT_TYPE_READ = 0x0002;

// ---- Records ----------------------------------------------------------------
template <class C>
struct ZvPrinterDefaults {
  C* pDatatype;
  ZvDevModeT<C>* pDevMode;
  DWORD DesiredAccess;
};
using PRINTER_DEFAULTSW = ZvPrinterDefaults<WCHAR>;
using PRINTER_DEFAULTSA = ZvPrinterDefaults<char>;
using LPPRINTER_DEFAULTSW = PRINTER_DEFAULTSW*;
using LPPRINTER_DEFAULTSA = PRINTER_DEFAULTSA*;

template <class C>
struct ZvPrinterInfo1 {
  DWORD Flags;
  C* pDescription;
  C* pName;
  C* pComment;
};
using PRINTER_INFO_1W = ZvPrinterInfo1<WCHAR>;
using PRINTER_INFO_1A = ZvPrinterInfo1<char>;

template <class C>
struct ZvPrinterInfo2 {
  C* pServerName;
  C* pPrinterName;
  C* pShareName;
  C* pPortName;
  C* pDriverName;
  C* pComment;
  C* pLocation;
  ZvDevModeT<C>* pDevMode;
  C* pSepFile;
  C* pPrintProcessor;
  C* pDatatype;
  C* pParameters;
  void* pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};
using PRINTER_INFO_2W = ZvPrinterInfo2<WCHAR>;
using PRINTER_INFO_2A = ZvPrinterInfo2<char>;

template <class C>
struct ZvPrinterInfo4 {
  C* pPrinterName;
  C* pServerName;
  DWORD Attributes;
};
using PRINTER_INFO_4W = ZvPrinterInfo4<WCHAR>;
using PRINTER_INFO_4A = ZvPrinterInfo4<char>;

// Level 7: the printer's publication in the directory service.
template <class C>
struct ZvPrinterInfo7 {
  C* pszObjectGUID;
  DWORD dwAction;
};
using PRINTER_INFO_7W = ZvPrinterInfo7<WCHAR>;
using PRINTER_INFO_7A = ZvPrinterInfo7<char>;
constexpr DWORD DSPRINT_PUBLISH = 0x1, DSPRINT_UPDATE = 0x2, DSPRINT_UNPUBLISH = 0x4, DSPRINT_REPUBLISH = 0x8,
                DSPRINT_PENDING = 0x80000000u;

template <class C>
struct ZvPrinterInfo8 {
  ZvDevModeT<C>* pDevMode;
};
using PRINTER_INFO_8W = ZvPrinterInfo8<WCHAR>;
using PRINTER_INFO_8A = ZvPrinterInfo8<char>;

// Driver information: each level extends the one before, as in Win32.
template <class C>
struct ZvDriverInfo1 {
  C* pName;
};
template <class C>
struct ZvDriverInfo2 {
  DWORD cVersion;
  C* pName;
  C* pEnvironment;
  C* pDriverPath;
  C* pDataFile;
  C* pConfigFile;
};
template <class C>
struct ZvDriverInfo3 {
  DWORD cVersion;
  C* pName;
  C* pEnvironment;
  C* pDriverPath;
  C* pDataFile;
  C* pConfigFile;
  C* pHelpFile;
  C* pDependentFiles;  // names, each ended by a NUL, the list ended by another
  C* pMonitorName;
  C* pDefaultDataType;
};
template <class C>
struct ZvDriverInfo4 {
  DWORD cVersion;
  C* pName;
  C* pEnvironment;
  C* pDriverPath;
  C* pDataFile;
  C* pConfigFile;
  C* pHelpFile;
  C* pDependentFiles;
  C* pMonitorName;
  C* pDefaultDataType;
  C* pszzPreviousNames;
};
template <class C>
struct ZvDriverInfo6 {
  DWORD cVersion;
  C* pName;
  C* pEnvironment;
  C* pDriverPath;
  C* pDataFile;
  C* pConfigFile;
  C* pHelpFile;
  C* pDependentFiles;
  C* pMonitorName;
  C* pDefaultDataType;
  C* pszzPreviousNames;
  FILETIME ftDriverDate;
  DWORDLONG dwlDriverVersion;
  C* pszMfgName;
  C* pszOEMUrl;
  C* pszHardwareID;
  C* pszProvider;
};
using DRIVER_INFO_1W = ZvDriverInfo1<WCHAR>;
using DRIVER_INFO_1A = ZvDriverInfo1<char>;
using DRIVER_INFO_2W = ZvDriverInfo2<WCHAR>;
using DRIVER_INFO_2A = ZvDriverInfo2<char>;
using DRIVER_INFO_3W = ZvDriverInfo3<WCHAR>;
using DRIVER_INFO_3A = ZvDriverInfo3<char>;
using DRIVER_INFO_4W = ZvDriverInfo4<WCHAR>;
using DRIVER_INFO_4A = ZvDriverInfo4<char>;
using DRIVER_INFO_6W = ZvDriverInfo6<WCHAR>;
using DRIVER_INFO_6A = ZvDriverInfo6<char>;

template <class C>
struct ZvFormInfo1 {
  DWORD Flags;
  C* pName;
  SIZEL Size;            // thousandths of a millimetre
  RECTL ImageableArea;  // thousandths of a millimetre
};
using FORM_INFO_1W = ZvFormInfo1<WCHAR>;
using FORM_INFO_1A = ZvFormInfo1<char>;

template <class C>
struct ZvPortInfo1 {
  C* pName;
};
template <class C>
struct ZvPortInfo2 {
  C* pPortName;
  C* pMonitorName;
  C* pDescription;
  DWORD fPortType;
  DWORD Reserved;
};
using PORT_INFO_1W = ZvPortInfo1<WCHAR>;
using PORT_INFO_1A = ZvPortInfo1<char>;
using PORT_INFO_2W = ZvPortInfo2<WCHAR>;
using PORT_INFO_2A = ZvPortInfo2<char>;

template <class C>
struct ZvJobInfo1 {
  DWORD JobId;
  C* pPrinterName;
  C* pMachineName;
  C* pUserName;
  C* pDocument;
  C* pDatatype;
  C* pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
  SYSTEMTIME Submitted;
};
template <class C>
struct ZvJobInfo2 {
  DWORD JobId;
  C* pPrinterName;
  C* pMachineName;
  C* pUserName;
  C* pDocument;
  C* pNotifyName;
  C* pDatatype;
  C* pPrintProcessor;
  C* pParameters;
  C* pDriverName;
  ZvDevModeT<C>* pDevMode;
  C* pStatus;
  void* pSecurityDescriptor;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD TotalPages;
  DWORD Size;
  SYSTEMTIME Submitted;
  DWORD Time;
  DWORD PagesPrinted;
};
using JOB_INFO_1W = ZvJobInfo1<WCHAR>;
using JOB_INFO_1A = ZvJobInfo1<char>;
using JOB_INFO_2W = ZvJobInfo2<WCHAR>;
using JOB_INFO_2A = ZvJobInfo2<char>;

template <class C>
struct ZvDocInfo1 {
  C* pDocName;
  C* pOutputFile;  // a Windows path: the job goes to this file, not the port
  C* pDatatype;    // "RAW" (the only data type of this spooler) or null
};
using DOC_INFO_1W = ZvDocInfo1<WCHAR>;
using DOC_INFO_1A = ZvDocInfo1<char>;

// ---- Printers -----------------------------------------------------------------
// A null or empty name opens the local print server (printer data of the
// server such as "DefaultSpoolDirectory", the forms). Default access is
// PRINTER_ACCESS_USE. A printer set to refuse administration fails an open
// that asks for PRINTER_ACCESS_ADMINISTER with ERROR_ACCESS_DENIED.
BOOL OpenPrinterW(LPWSTR pPrinterName, HANDLE* phPrinter, LPPRINTER_DEFAULTSW pDefault);
BOOL OpenPrinterA(LPSTR pPrinterName, HANDLE* phPrinter, LPPRINTER_DEFAULTSA pDefault);
BOOL ClosePrinter(HANDLE hPrinter);
// Levels 1, 2, 4 and 8. Too small a buffer: FALSE, ERROR_INSUFFICIENT_BUFFER and
// *pcbNeeded the size needed.
BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
BOOL GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Level 2 (the DEVMODE, comment and location) and level 8 (the DEVMODE), with
// Command 0. Needs PRINTER_ACCESS_ADMINISTER.
BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
BOOL SetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
// Levels 1, 2, 3, 4 and 6; environment null or "Windows x64".
BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                       LPDWORD pcbNeeded);
BOOL GetPrinterDriverA(HANDLE hPrinter, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                       LPDWORD pcbNeeded);
// Returns a Win32 code: ERROR_MORE_DATA (with *pcbNeeded) when nSize is too
// small, the buffer then untouched; ERROR_FILE_NOT_FOUND for a missing value.
DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                      LPDWORD pcbNeeded);
DWORD GetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                      LPDWORD pcbNeeded);
// Needs PRINTER_ACCESS_ADMINISTER (ERROR_ACCESS_DENIED otherwise).
DWORD SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);
DWORD SetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);
// Flags PRINTER_ENUM_LOCAL (printers of this machine) and/or
// PRINTER_ENUM_CONNECTIONS (connections to network printers); levels 1, 2, 4.
BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned);
BOOL EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned);
// Levels 1 and 2. Monitors: "Local Port" for file ports and NulPort,
// "TCPMON.DLL" (description "Standard TCP/IP Port") for TCP/IP ports, the
// port's own monitor for a port of a named monitor.
BOOL EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL EnumPortsA(LPSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
// Level 1: the standard forms (form i is paper size i + 1) and then the
// printer's own forms (FORM_PRINTER).
BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL EnumFormsA(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);

// ---- Jobs ---------------------------------------------------------------------
// Level 1. Returns the job id, 0 on failure.
DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
DWORD StartDocPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
BOOL StartPagePrinter(HANDLE hPrinter);
// FALSE with ERROR_PRINT_CANCELLED once the job has been cancelled.
BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
BOOL EndPagePrinter(HANDLE hPrinter);
// Sends the job to the port; FALSE with the port's error when it cannot.
BOOL EndDocPrinter(HANDLE hPrinter);
BOOL AbortPrinter(HANDLE hPrinter);
// Levels 1 and 2. An unknown job: ERROR_INVALID_PARAMETER.
BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded);
BOOL GetJobA(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded);
// Levels 1 and 2: up to NoJobs jobs in queue order, from position FirstJob
// (0 the first); Position in each record counts from 1.
BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded,
               LPDWORD pcReturned);
BOOL EnumJobsA(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded,
               LPDWORD pcReturned);
// Level 0 with a JOB_CONTROL_* command, or level 1 (pStatus text and Priority
// are taken) with Command 0.
BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);
BOOL SetJobA(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);

// The unsuffixed names, for either text form.
inline BOOL OpenPrinter(LPWSTR n, HANDLE* h, LPPRINTER_DEFAULTSW d) { return OpenPrinterW(n, h, d); }
inline BOOL OpenPrinter(LPSTR n, HANDLE* h, LPPRINTER_DEFAULTSA d) { return OpenPrinterA(n, h, d); }
inline DWORD StartDocPrinter(HANDLE h, DWORD l, LPBYTE d) { return StartDocPrinterW(h, l, d); }
inline BOOL GetJob(HANDLE h, DWORD id, DWORD l, LPBYTE p, DWORD cb, LPDWORD n) { return GetJobW(h, id, l, p, cb, n); }
inline BOOL SetJob(HANDLE h, DWORD id, DWORD l, LPBYTE p, DWORD c) { return SetJobW(h, id, l, p, c); }

// ---- Installing (the host tool and tests) ---------------------------------------
namespace zv::spool {

// Monitor: a port of a named port monitor ("Local Port" for USB001 or LPT1:,
// "ZavroNet Print Port", any other), see platform/spool/monitorports.h.
enum class PortKind { File, Nul, TcpIp, Monitor };

// A value the port monitor keeps for a port under its registry key
// SYSTEM\CurrentControlSet\Control\Print\Monitors\<monitor>\Ports\<port>.
struct MonitorValue {
  std::u16string name;
  DWORD type = REG_SZ;
  std::vector<uint8_t> data;
};

struct PortSpec {
  std::u16string name;
  PortKind kind = PortKind::File;
  std::u16string address;  // TCP/IP: dotted IPv4 loopback address or "localhost"
  DWORD portNumber = 9100;  // TCP/IP
  std::u16string monitor{};                   // Monitor: the monitor's name
  std::vector<MonitorValue> monitorValues{};  // Monitor: its values for the port
};

struct DriverSpec {
  std::u16string name;
  DWORD version = 3;
  std::u16string driverFile;   // file names inside the driver's folder
  std::u16string dataFile;     // the driver INI
  std::u16string configFile;
  std::u16string helpFile;
  std::vector<std::u16string> dependentFiles;
  std::u16string monitorName;
  std::u16string defaultDataType = u"RAW";
  std::u16string manufacturer;
  std::u16string hardwareId;
  std::u16string provider;
};

struct FormSpec {
  std::u16string name;
  SIZEL size{};
  RECTL imageableArea{};
};

struct PrinterSpec {
  std::u16string name;  // "\\server\queue" for a connection to a network printer
  std::u16string driver;
  std::u16string port;
  std::u16string comment;
  std::u16string location;
  DWORD attributes = PRINTER_ATTRIBUTE_LOCAL;
  bool refuseAdminister = false;  // opens asking PRINTER_ACCESS_ADMINISTER fail
  std::vector<FormSpec> forms;    // the printer's own forms
};

// The spooler's name rules, for callers that check names before they change
// anything: a printer name holds no backslash or comma (a connection is
// exactly "\\server\queue"), a port name no comma, a monitor name (a registry
// key) is a port name without a backslash and not "." or "..". A printer-data
// value name is at most kLongestDataName characters.
bool ValidPrinterName(std::u16string_view name);
bool ValidPortName(std::u16string_view name);
bool ValidMonitorName(std::u16string_view name);
constexpr size_t kLongestDataName = 16383;

// The host folder and the Windows path (no trailing backslash) of a driver's
// files; empty for a name that cannot be a driver name.
std::filesystem::path DriverFolder(std::u16string_view driver);
std::u16string DriverFolderWindows(std::u16string_view driver);

// Each returns ERROR_SUCCESS or a Win32 code (ERROR_INVALID_PRINTER_NAME,
// ERROR_UNKNOWN_PRINTER_DRIVER, ERROR_UNKNOWN_PORT, ERROR_PRINTER_ALREADY_EXISTS,
// ERROR_INVALID_PARAMETER, file errors).
// A driver's files must already be in its folder; the record names them.
DWORD InstallDriver(const DriverSpec& spec);
// Adds or replaces a port. A TCP/IP port's address and number are kept under
// the monitor's registry key ...\Standard TCP/IP Port\Ports\<name>.
DWORD AddPort(const PortSpec& spec);
DWORD AddPrinter(const PrinterSpec& spec);
DWORD DeletePrinter(std::u16string_view name);
// The record of an installed driver; ERROR_UNKNOWN_PRINTER_DRIVER without one.
DWORD GetDriverSpec(std::u16string_view name, DriverSpec* out);
// Removes a driver's record and its folder with its files;
// ERROR_PRINTER_DRIVER_IN_USE while a printer uses the driver (nothing is
// removed then), ERROR_UNKNOWN_PRINTER_DRIVER for a driver not installed.
DWORD DeleteDriver(std::u16string_view name);

// There is no directory service: SetPrinterW level 7 with DSPRINT_UPDATE is
// accepted and recorded in this process, per printer.  The actions
// recorded for the printer, in order.
std::vector<DWORD> DirectoryServiceActions(std::u16string_view printer);
// The access a printer handle was opened with (0 for a bad handle).
DWORD HandleAccess(HANDLE printer);

// The records an install changes, as they stand: the ports, a driver's record
// and printers' records (not their jobs), to be put back whole when the
// install cannot finish. A record that was not there is removed again (a
// printer that was not there, with its folder).
struct SavedRecords {
  std::vector<std::pair<std::filesystem::path, std::optional<std::string>>> files;
};
SavedRecords SaveRecords(std::u16string_view driver, const std::vector<std::u16string>& printers);
DWORD RestoreRecords(const SavedRecords& saved);

struct PortEntry {
  std::u16string name;
  PortKind kind;
};
std::vector<PortEntry> ListPorts();
std::vector<std::u16string> ListDrivers();

// What the ports of this machine did last (for tests and the host tool): the
// host path a file port writes to.
std::filesystem::path FilePortTarget(std::u16string_view portName);

// The number of printer handles open in this process (a test's check that
// a caller closed what it opened).
size_t OpenPrinterHandleCount();

}  // namespace zv::spool
