// zvhost ticket: plays the print system in front of a driver's PrintTicket
// provider.  The printer's configuration module is loaded, the provider made
// through its class object, asked for its versions and bound to the printer
// (version 1); then one call runs, everything it handed out is freed, the
// provider released and the module asked whether it can unload.
//
//   ticket caps PRINTER [--ticket FILE] --out FILE
//   ticket from-devmode PRINTER DEVMODE --out FILE
//   ticket to-devmode PRINTER TICKET [--devmode FILE] --out FILE
//   ticket validate PRINTER TICKET --out FILE
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "platform/com/com.h"
#include "platform/module/module.h"
#include "platform/spool/printticketprovider.h"
#include "platform/spool/spool.h"
#include "platform/xml/xml.h"

#include "tools/zvhost/host.h"

namespace zvhost {
namespace {

// The class of the driver's PrintTicket provider.
constexpr char16_t kProviderClass[] = u"{46AC151B-8490-4531-96CC-55BF2BF19E11}";
// The document that from-devmode starts from: a root element with no features or parameters,
// handed to the provider to be filled in. It uses the same namespace that LoadTicket demands of a
// ticket file.
constexpr char16_t kEmptyTicket[] =
    u"<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" "
    u"version=\"1\"/>";

// The cast matches %X, which takes an unsigned value while HRESULT is signed. The text is ten
// characters and a terminator, so it fits the buffer; S_FALSE gives 0x00000001.
std::string HexResult(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// An empty string means that the option was not given. RunTicket takes the printer from
// positional[0] and, except for caps, the input file from positional[1].
struct TicketOptions {
  std::vector<std::string> positional;
  std::string out, ticket, devmode;
};

// Starts at 1 because args[0] is the subcommand. Options and positional arguments may come in any
// order, and a repeated option keeps its last value.
TicketOptions ParseTicket(const std::vector<std::string>& args) {
  TicketOptions o;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like and moves the loop past it: "--out --ticket"
    // sets out to "--ticket".
    auto value = [&](std::string* into) {
      if (i + 1 >= args.size()) Fail(1, "zvhost ticket: " + a + " needs a value");
      *into = args[++i];
    };
    // The known options have to be matched before the "--" prefix test, which refuses whatever is
    // left. That test matches at the start only, so "-x" or "a--b" is a positional argument.
    if (a == "--out") value(&o.out);
    else if (a == "--ticket") value(&o.ticket);
    else if (a == "--devmode") value(&o.devmode);
    else if (a.rfind("--", 0) == 0) Fail(1, "zvhost ticket: unknown option " + a);
    else o.positional.push_back(a);
  }
  // Checked before RunTicket looks at the subcommand and the argument count, so a missing --out is
  // reported first.
  if (o.out.empty()) Fail(1, "zvhost ticket " + args[0] + ": --out FILE is required");
  return o;
}

constexpr char16_t kFrameworkNamespace[] = u"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";

// A PrintTicket from a file: refused (exit 2) with the reason when the file
// is missing, not well-formed or not a PrintTicket, never "corrected".
zv::xml::Document LoadTicket(const std::string& file) {
  // A ticket is a few kilobytes; far more is no ticket.
  std::vector<uint8_t> bytes = ReadInputFile(fs::path(file), uint64_t(16) << 20);
  zv::xml::Document d = zv::xml::Document::Create();
  VARIANT_BOOL ok = VARIANT_FALSE;
  // Has to come before the load, because it governs parsing: the ticket must stand on its own,
  // without external definitions being fetched.
  d.put_resolveExternals(VARIANT_FALSE);
  // Both the result and the flag must report success. The flag starts out false, so a call that
  // leaves it untouched counts as a failure.
  if (d.loadBytes(std::span<const BYTE>(bytes.data(), bytes.size()), &ok) != S_OK || ok != VARIANT_TRUE) {
    zv::xml::ParseError e;
    d.get_parseError(&e);
    Fail(2, file + ": not a well-formed XML document (" + ToUtf8(e.reason) + ", line " + std::to_string(e.line) + ")");
  }
  zv::xml::Element root;
  std::u16string local, ns;
  // A document without a root element leaves the name empty, so the comparison below refuses it as
  // well.
  if (d.get_documentElement(&root) != S_OK || root.get_baseName(&local) != S_OK) local.clear();
  if (root) root.get_namespaceURI(&ns);
  // Compares the local name and the namespace, not the prefix: <psf:PrintTicket> and <PrintTicket>
  // with a default namespace both pass when the namespace is the framework's.
  if (local != u"PrintTicket" || ns != kFrameworkNamespace)
    Fail(2, file + ": not a PrintTicket (its document element is <" + ToUtf8(local) + "> in the namespace '" +
                ToUtf8(ns) + "', not <PrintTicket> of the print schema framework)");
  return d;
}

// Exit codes follow the stage that failed: 1 for usage, 2 for a bad ticket file, 3 for the printer
// or its driver, 4 for the output.
void SaveDocument(const zv::xml::Document& d, const std::string& file) {
  if (d.save(ToU16(file)) != S_OK) Fail(4, "cannot write " + file);
}

void WriteBytes(const std::string& file, const uint8_t* bytes, size_t size) {
  if (!WriteOutputFile(fs::path(file), std::span<const uint8_t>(bytes, size))) Fail(4, "cannot write " + file);
}

// Supplies the DEVMODE for to-devmode when no --devmode file is given; the conversion is not tried
// without one.
std::vector<uint8_t> RequiredDevmode(HANDLE printer, const std::string& name) {
  std::vector<uint8_t> d = StoredPrinterDevmode(printer, name);
  if (d.empty()) Fail(3, "printer '" + name + "' has no stored DEVMODE");
  return d;
}

// The loaded configuration module with its provider, bound to the printer.
class Session {
 public:
  // The steps depend on each other: driver record, module, class object, provider, versions,
  // binding. The calls in RunTicket need a bound provider, so a constructed Session is always past
  // BindPrinter.
  Session(HANDLE printer, const std::string& name) {
    DWORD err = 0;
    auto drv = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverW(printer, nullptr, 2, b, cb, n); },
                     err);
    if (err) Fail(3, "the printer's driver: " + Win32Text(err));
    // Level 2 of the driver record carries pConfigFile. Its strings lie in the same buffer as the
    // structure, so drv must outlive every use of di.
    const auto* di = reinterpret_cast<const DRIVER_INFO_2W*>(drv.data());
    if (di->pConfigFile == nullptr) Fail(3, "the printer's driver names no configuration module");
    module_ = LoadLibraryW(di->pConfigFile);
    if (module_ == nullptr) Fail(3, "the configuration module " + ToUtf8(di->pConfigFile) + " cannot be loaded");
    CLSID clsid{};
    CLSIDFromString(kProviderClass, &clsid);
    IClassFactory* factory = nullptr;
    // The class object is requested from the module just loaded, so the provider under test is the
    // one belonging to this printer's driver.
    HRESULT hr = zv::GetClassObjectFromModule(module_, clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr) || factory == nullptr) Fail(3, "the configuration module serves no PrintTicket provider: " + HexResult(hr));
    hr = factory->CreateInstance(nullptr, IID_IPrintTicketProvider, reinterpret_cast<void**>(&provider_));
    // Released before the result is tested, so that the factory is let go on the failure path too;
    // the provider holds its own reference.
    factory->Release();
    if (FAILED(hr) || provider_ == nullptr) Fail(3, "the PrintTicket provider cannot be made: " + HexResult(hr));
    INT* versions = nullptr;
    INT count = 0;
    hr = provider_->GetSupportedVersions(printer, &versions, &count);
    if (FAILED(hr)) Fail(3, "GetSupportedVersions: " + HexResult(hr));
    std::printf("versions:");
    // The list is only printed. The binding below asks for version 1 whatever the list says.
    for (INT i = 0; i < count && versions != nullptr; ++i) std::printf(" %d", versions[i]);
    std::printf("\n");
    // The provider allocates the array and the caller frees it; CoTaskMemFree accepts null.
    CoTaskMemFree(versions);
    DWORD shim = 0, fields = 0;
    INT nsCount = 0;
    BSTR* namespaces = nullptr;
    hr = provider_->BindPrinter(printer, 1, &shim, &fields, &nsCount, &namespaces);
    // Stricter than the FAILED tests above: a success code other than S_OK also counts as not
    // bound.
    if (hr != S_OK) Fail(3, "BindPrinter '" + name + "': " + HexResult(hr));
    std::printf("bound: field flags 0x%08X, shim options %u\n", fields, shim);
    for (INT i = 0; i < nsCount && namespaces != nullptr; ++i) {
      // A null BSTR stands for an empty string, so it is printed as one. Each string is freed on
      // its own, and the array holding them after the loop.
      std::printf("device namespace: %s\n", namespaces[i] ? ToUtf8(namespaces[i]).c_str() : "");
      SysFreeString(namespaces[i]);
    }
    CoTaskMemFree(namespaces);
  }
  // The provider goes first, since a live object would keep the module from agreeing to unload,
  // and its code lies in that module.
  ~Session() {
    if (provider_ != nullptr) provider_->Release();
    if (module_ == nullptr) return;
    using CanUnloadFn = HRESULT (*)();
    auto canUnload = reinterpret_cast<CanUnloadFn>(GetProcAddress(module_, "DllCanUnloadNow"));
    // A module without the export is treated as still in use and stays loaded, as it does on any
    // answer but S_OK.
    HRESULT hr = canUnload != nullptr ? canUnload() : S_FALSE;
    std::printf("DllCanUnloadNow: %s\n", hr == S_OK ? "S_OK" : HexResult(hr).c_str());
    if (hr == S_OK) FreeLibrary(module_);
  }
  // The destructor gives back one reference and one module handle; a copy would give them back
  // twice.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  IPrintTicketProvider* operator->() const { return provider_; }

 private:
  HMODULE module_ = nullptr;
  IPrintTicketProvider* provider_ = nullptr;
};

// Ticket and DEVMODE files are read before the Session is made, so a bad input file ends the
// command before any driver code is loaded.
int RunTicket(const std::vector<std::string>& args) {
  static const char* kUsage =
      "usage: zvhost ticket caps PRINTER [--ticket FILE] --out FILE\n"
      "       zvhost ticket from-devmode PRINTER DEVMODE --out FILE\n"
      "       zvhost ticket to-devmode PRINTER TICKET [--devmode FILE] --out FILE\n"
      "       zvhost ticket validate PRINTER TICKET --out FILE";
  if (args.empty()) Fail(1, kUsage);
  const std::string& what = args[0];
  TicketOptions o = ParseTicket(args);
  // caps takes just the printer; the other three also take an input file.
  const size_t want = what == "caps" ? 1 : 2;
  if ((what != "caps" && what != "from-devmode" && what != "to-devmode" && what != "validate") ||
      o.positional.size() != want)
    Fail(1, kUsage);
  const std::string& name = o.positional[0];
  // Declared before any Session, so it is destroyed after it and the handle stays open for the
  // provider's whole life.
  Printer printer(ToU16(name));

  if (what == "caps") {
    zv::xml::Document ticket;
    if (!o.ticket.empty()) ticket = LoadTicket(o.ticket);
    Session s(printer.get(), name);
    // Declared after the Session, so this document is released before the module is asked whether
    // it can unload.
    zv::xml::Document caps;
    // Without --ticket the provider gets a null pointer, not an empty document.
    HRESULT hr = s->GetPrintCapabilities(o.ticket.empty() ? nullptr : &ticket, &caps);
    if (hr != S_OK || !caps) Fail(3, "GetPrintCapabilities: " + HexResult(hr));
    SaveDocument(caps, o.out);
    std::printf("PrintCapabilities written to %s\n", o.out.c_str());
    return 0;
  }
  if (what == "from-devmode") {
    std::vector<uint8_t> devmode = ReadDevmodeFile(fs::path(o.positional[1]));
    zv::xml::Document ticket = zv::xml::Document::Create();
    VARIANT_BOOL ok = VARIANT_FALSE;
    ticket.loadXML(kEmptyTicket, &ok);
    Session s(printer.get(), name);
    // The ticket goes in as the empty one and comes back filled, so the same document is saved
    // afterwards.
    HRESULT hr = s->ConvertDevModeToPrintTicket(ULONG(devmode.size()),
                                                reinterpret_cast<const DEVMODEW*>(devmode.data()), &ticket);
    if (hr != S_OK) Fail(3, "ConvertDevModeToPrintTicket: " + HexResult(hr));
    SaveDocument(ticket, o.out);
    std::printf("PrintTicket written to %s\n", o.out.c_str());
    return 0;
  }
  if (what == "to-devmode") {
    zv::xml::Document ticket = LoadTicket(o.positional[1]);
    // The conversion starts from an existing DEVMODE: the given file, or else the one stored for
    // the printer.
    std::vector<uint8_t> devmode =
        o.devmode.empty() ? RequiredDevmode(printer.get(), name) : ReadDevmodeFile(fs::path(o.devmode));
    Session s(printer.get(), name);
    ULONG size = 0;
    DEVMODEW* out = nullptr;
    HRESULT hr = s->ConvertPrintTicketToDevMode(&ticket, ULONG(devmode.size()),
                                                reinterpret_cast<const DEVMODEW*>(devmode.data()), &size, &out);
    // S_OK without a buffer is refused too. The buffer belongs to the caller, so it is freed
    // before failing as well as after writing.
    if (hr != S_OK || out == nullptr) {
      CoTaskMemFree(out);
      Fail(3, "ConvertPrintTicketToDevMode: " + HexResult(hr));
    }
    WriteBytes(o.out, reinterpret_cast<const uint8_t*>(out), size);
    CoTaskMemFree(out);
    std::printf("%u bytes written to %s\n", size, o.out.c_str());
    return 0;
  }
  zv::xml::Document ticket = LoadTicket(o.positional[1]);
  Session s(printer.get(), name);
  // The provider may change the ticket in place, and the result is what gets saved. Success codes
  // other than S_OK are normal here, for instance when a conflict was resolved, hence FAILED
  // below.
  HRESULT hr = s->ValidatePrintTicket(&ticket);
  std::printf("ValidatePrintTicket: %s\n", HexResult(hr).c_str());
  if (FAILED(hr)) Fail(3, "ValidatePrintTicket: " + HexResult(hr));
  SaveDocument(ticket, o.out);
  std::printf("PrintTicket written to %s\n", o.out.c_str());
  return 0;
}

// A namespace-scope object, so its constructor registers the command during static initialization.
CommandRegistrar reg({"ticket",
                      "  ticket caps PRINTER [--ticket FILE] --out FILE\n"
                      "  ticket from-devmode PRINTER DEVMODE --out FILE\n"
                      "  ticket to-devmode PRINTER TICKET [--devmode FILE] --out FILE\n"
                      "  ticket validate PRINTER TICKET --out FILE\n"
                      "                      the print system's calls on the printer's PrintTicket provider\n",
                      62, true, RunTicket});

}  // namespace
}  // namespace zvhost
