#include "platform/module/module.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/base/file_identity.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/module/elfsection.h"
#include "platform/module/internal.h"

namespace fs = std::filesystem;

namespace zv::detail {

// The loader's state is one per process, also when several modules each carry
// their own copy of this code (the platform layer is linked statically into
// every module): the anchor below is a GNU unique symbol, which the dynamic
// linker binds to a single object for all images that define it, including
// modules opened with RTLD_LOCAL. A handle made by one module's copy is thus
// valid in every other module. The program exports the anchor through the
// link option that zvplat_module adds.
struct LoaderState {
  std::mutex lock;
  std::vector<ZvModule*> modules;
  ZvModule* program = nullptr;
};

// Compilers without unique symbols (clang) still share the program's anchor,
// which the program exports into the global scope.
static std::atomic<LoaderState*>* FindAnchor() {
  void* p = dlsym(RTLD_DEFAULT, ZV_LOADER_ANCHOR_SYMBOL);
  return p ? static_cast<std::atomic<LoaderState*>*>(p) : &g_loaderAnchor;
}

static LoaderState& State() {
  static std::atomic<LoaderState*>* const anchor = FindAnchor();
  LoaderState* s = anchor->load(std::memory_order_acquire);
  if (!s) {
    auto* fresh = new LoaderState();
    if (anchor->compare_exchange_strong(s, fresh, std::memory_order_acq_rel))
      s = fresh;
    else
      delete fresh;
  }
  return *s;
}

namespace {

thread_local std::string t_errorText;

std::vector<ZvModule*>& Modules() { return State().modules; }

constexpr DWORD kDataFlags = LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE |
                             LOAD_LIBRARY_AS_IMAGE_RESOURCE | DONT_RESOLVE_DLL_REFERENCES;

}  // namespace

std::mutex& LoaderLock() { return State().lock; }

void SetModuleError(DWORD err, const std::string& text) {
  t_errorText = text;
  SetLastError(err);
}

const std::vector<ZvModule*>& LiveModules() { return Modules(); }

bool IsLiveModule(HMODULE h) {
  auto& l = Modules();
  return h && std::find(l.begin(), l.end(), h) != l.end();
}

bool ReadResourceFile(const fs::path& file, std::vector<uint8_t>& bytes, DWORD& err, std::string& text) {
  bytes.clear();
  std::string why;
  switch (elf::ReadSection(file, ".zvres", bytes, why)) {
    case elf::Result::kFound:
    case elf::Result::kNoSection:
      return true;
    case elf::Result::kBad:
      err = ERROR_BAD_EXE_FORMAT;
      text = file.string() + ": " + why;
      return false;
    case elf::Result::kIoError:
      err = ERROR_MOD_NOT_FOUND;
      text = why;
      return false;
    case elf::Result::kNotElf:
      break;
  }
  // Not ELF: accepted when the whole file is a resource container.
  std::ifstream in(file, std::ios::binary);
  char magic[4] = {};
  if (!in.read(magic, 4) || std::memcmp(magic, res::kMagic, 4) != 0) {
    err = ERROR_BAD_EXE_FORMAT;
    text = file.string() + ": neither an ELF module nor a resource container";
    return false;
  }
  in.seekg(0, std::ios::end);
  const auto size = static_cast<uint64_t>(in.tellg());
  if (size > elf::kMaxSectionSize) {
    err = ERROR_BAD_EXE_FORMAT;
    text = file.string() + ": resource container too large";
    return false;
  }
  bytes.resize(size);
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    err = ERROR_MOD_NOT_FOUND;
    text = file.string() + ": read error";
    bytes.clear();
    return false;
  }
  return true;
}

namespace {

// The resource bytes of data modules freed, kept for a later load of the
// same file in this process: a module loaded as a data file, freed and
// loaded again (the UI's resource modules, once for the DEVMODE's check and
// once for the DC) reads its section again otherwise, megabytes into new
// memory each time. Bytes are kept only of a file that had settled when they
// were read (its change time more than a second before the read, its status
// the same before and after it), and handed out only while the file's status
// is still the one taken then: a write after the read sets a change time that
// cannot be the old one, a file renamed over it has another inode. At most
// kKeptFiles files and kKeptBytes bytes, the one freed longest ago dropped
// first; kept until the process ends or the file is loaded again.
constexpr size_t kKeptFiles = 4;
constexpr size_t kKeptBytes = 64u << 20;

struct KeptBytes {
  fs::path path;
  FileIdentity identity;
  std::vector<uint8_t> bytes;
};

std::vector<KeptBytes>& KeptFiles() {
  static auto* kept = new std::vector<KeptBytes>;  // used until the process ends
  return *kept;
}

// Takes the kept bytes of m's file into m while the file is the one they
// were read from (caller holds the loader lock). A kept entry of another
// identity is dropped.
bool TakeKeptBytes(ZvModule* m) {
  auto& kept = KeptFiles();
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->path != m->path) continue;
    FileIdentity now;
    const bool same = FileIdentityOf(m->path.c_str(), &now) && now == it->identity;
    if (same) {
      m->resBytes = std::move(it->bytes);
      m->resIdentity = it->identity;
      m->resSettled = true;
    }
    kept.erase(it);
    return same;
  }
  return false;
}

// Keeps the bytes of a data module being freed (caller holds the loader lock).
void KeepBytes(ZvModule* m) {
  if (!m->data || !m->resSettled || !m->resOk || m->resBytes.size() > kKeptBytes) return;
  auto& kept = KeptFiles();
  std::erase_if(kept, [&](const KeptBytes& k) { return k.path == m->path; });
  size_t total = m->resBytes.size();
  for (const KeptBytes& k : kept) total += k.bytes.size();
  while (!kept.empty() && (kept.size() >= kKeptFiles || total > kKeptBytes)) {
    total -= kept.front().bytes.size();
    kept.erase(kept.begin());
  }
  kept.push_back(KeptBytes{m->path, m->resIdentity, std::move(m->resBytes)});
}

// Reads a data module's resource file, noting whether the file had settled.
bool ReadDataResources(ZvModule* m, DWORD& err, std::string& text) {
  FileIdentity before, after;
  const bool known = FileIdentityOf(m->path.c_str(), &before);
  if (!ReadResourceFile(m->path, m->resBytes, err, text)) return false;
  const int64_t read = FileClockNowNs();
  m->resIdentity = before;
  m->resSettled = known && FileIdentityOf(m->path.c_str(), &after) && SettledRead(before, after, read);
  return true;
}

// Fills the module's resource index from resBytes (already read).
void IndexResources(ZvModule* m) {
  m->resRead = true;
  m->refs.clear();
  if (m->resBytes.empty()) {
    m->resOk = false;
    m->resError = ERROR_RESOURCE_DATA_NOT_FOUND;
    m->resErrorText = m->path.string() + ": the module has no resources";
    return;
  }
  std::string why;
  if (!m->res.Parse(m->resBytes, why)) {
    m->resOk = false;
    m->resError = ERROR_RESOURCE_DATA_NOT_FOUND;
    m->resErrorText = m->path.string() + ": " + why;
    m->resBytes.clear();
    return;
  }
  m->resOk = true;
  m->refs.reserve(m->res.entries().size());
  for (size_t i = 0; i < m->res.entries().size(); ++i) m->refs.push_back(ZvResourceRef{m, static_cast<uint32_t>(i)});
}

}  // namespace

bool EnsureResources(ZvModule* m) {
  if (!m->resRead) {
    DWORD err = 0;
    std::string text;
    if (!ReadResourceFile(m->path, m->resBytes, err, text)) {
      m->resRead = true;
      m->resOk = false;
      m->resError = ERROR_RESOURCE_DATA_NOT_FOUND;
      m->resErrorText = text;
    } else {
      IndexResources(m);
    }
  }
  return m->resOk;
}

namespace {

fs::path ProgramPath() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

// The link map of the image holding `addr`, or null.
link_map* LinkMapOf(const void* addr) {
  Dl_info info{};
  link_map* lm = nullptr;
  if (!dladdr1(addr, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) || !lm) return nullptr;
  return lm;
}

fs::path ImagePath(const link_map* lm) {
  if (!lm || !lm->l_name || !lm->l_name[0]) return ProgramPath();
  std::error_code ec;
  fs::path p = fs::absolute(lm->l_name, ec);
  return ec ? fs::path(lm->l_name) : p.lexically_normal();
}

fs::path FolderOfCaller(const void* caller) {
  link_map* lm = LinkMapOf(caller);
  if (!lm) return {};
  return ImagePath(lm).parent_path();
}

std::string Lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool IsSep(char c) { return c == '/' || c == '\\'; }

bool HasFolder(const std::string& name) {
  if (std::any_of(name.begin(), name.end(), IsSep)) return true;
  return name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

// The file names a module name may have on disk, in the order they are tried.
std::vector<std::string> Candidates(const std::string& file) {
  if (file.empty()) return {};
  if (file.back() == '.') return {file.substr(0, file.size() - 1)};  // "X." : explicitly no extension
  const auto dot = file.rfind('.');
  if (dot == std::string::npos) return {file + ".dll", file + ".so", "lib" + file + ".so", file};
  const std::string ext = Lower(file.substr(dot));
  const std::string base = file.substr(0, dot);
  if (ext == ".dll" || ext == ".drv") return {file, base + ".so", "lib" + base + ".so"};
  if (ext == ".exe") return {file, base};
  return {file};
}

// Finds `file` in `folder`, exactly or else without regard to case.
fs::path FindInFolder(const fs::path& folder, const std::string& file) {
  std::error_code ec;
  fs::path exact = folder / file;
  if (fs::is_regular_file(exact, ec)) return exact;
  fs::directory_iterator it(folder, ec);
  if (ec) return {};
  for (const auto& e : it) {
    const std::string n = e.path().filename().string();
    if (n.size() == file.size() && Lower(n) == Lower(file) && e.is_regular_file(ec)) return e.path();
  }
  return {};
}

fs::path FindCandidates(const fs::path& folder, const std::vector<std::string>& names) {
  if (folder.empty()) return {};
  for (const auto& n : names)
    if (fs::path p = FindInFolder(folder, n); !p.empty()) return p;
  return {};
}

bool NameMatches(const std::string& fileName, const std::vector<std::string>& names) {
  const std::string l = Lower(fileName);
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return Lower(n) == l; });
}

std::string Utf8FromAnsi(LPCSTR s) { return zv::ToUtf8(zv::MbToU16(s, CP_ACP)); }

// Registers a code module for dlopen handle `h` (one LoadLibrary reference when
// counted, an external image otherwise). Closes surplus handles itself.
HMODULE Adopt(void* h, const fs::path& path, bool counted) {
  link_map* lm = nullptr;
  if (dlinfo(h, RTLD_DI_LINKMAP, &lm) != 0) lm = nullptr;
  bool surplus = false;
  ZvModule* result = nullptr;
  {
    std::lock_guard<std::mutex> lock(LoaderLock());
    for (ZvModule* m : Modules())
      if (!m->data && m->dl == h) {
        result = m;
        break;
      }
    if (result) {
      if (counted)
        ++result->loads;
      else
        surplus = true;  // already known: give back the extra reference
    } else {
      result = new ZvModule();
      result->dl = h;
      result->linkMap = lm;
      result->path = path.empty() ? ImagePath(lm) : path;
      result->loads = counted ? 1 : 0;
      result->external = !counted;
      Modules().push_back(result);
    }
  }
  if (surplus) dlclose(h);
  return result;
}

HMODULE ProgramModule() {
  {
    std::lock_guard<std::mutex> lock(LoaderLock());
    if (State().program) return State().program;
  }
  void* h = dlopen(nullptr, RTLD_LAZY);
  if (!h) return nullptr;
  HMODULE m = Adopt(h, ProgramPath(), false);
  std::lock_guard<std::mutex> lock(LoaderLock());
  if (!State().program) State().program = m;
  return State().program;
}

// Why dlopen refused `path`, as a Win32 error.
DWORD ClassifyLoadFailure(const fs::path& path, const std::string& dlText) {
  unsigned char id[20] = {};
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(id), sizeof id) || std::memcmp(id, ELFMAG, SELFMAG) != 0)
    return ERROR_BAD_EXE_FORMAT;
  const int nativeClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  if (id[EI_CLASS] != nativeClass) return ERROR_BAD_EXE_FORMAT;
  if (dlText.find("undefined symbol") != std::string::npos) return ERROR_PROC_NOT_FOUND;
  if (dlText.find("cannot open shared object file") != std::string::npos) return ERROR_MOD_NOT_FOUND;
  return ERROR_BAD_EXE_FORMAT;
}

}  // namespace

ZvModule* CheckModule(HMODULE h) {
  if (!IsLiveModule(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return h;
}

// Entry used by every LoadLibrary form.
std::mutex& SubstituteLock() {
  static std::mutex m;
  return m;
}
std::map<std::string, fs::path>& Substitutes() {
  static std::map<std::string, fs::path> m;
  return m;
}
std::string LowerStem(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  std::string stem = fs::path(name).stem().string();
  for (char& c : stem) c = char(std::tolower(static_cast<unsigned char>(c)));
  return stem;
}

HMODULE LoadImpl(const std::string& asked, DWORD flags, const void* caller) {
  std::string name = asked;
  {
    std::lock_guard<std::mutex> g(SubstituteLock());
    auto it = Substitutes().find(LowerStem(name));
    if (it != Substitutes().end()) name = it->second.string();
  }
  if (name.empty()) {
    SetModuleError(ERROR_MOD_NOT_FOUND, "empty module name");
    return nullptr;
  }
  fs::path path = zv::ResolveModulePath(name, FolderOfCaller(caller));
  if (path.empty()) {
    SetModuleError(ERROR_MOD_NOT_FOUND, name + ": module not found");
    return nullptr;
  }
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec);
  if (!ec) path = abs.lexically_normal();

  if (flags & kDataFlags) {
    auto* m = new ZvModule();
    m->data = true;
    m->path = path;
    m->loads = 1;
    DWORD err = 0;
    std::string text;
    bool kept = false;
    {
      std::lock_guard<std::mutex> lock(LoaderLock());
      kept = TakeKeptBytes(m);
    }
    if (!kept && !ReadDataResources(m, err, text)) {
      delete m;
      SetModuleError(err, text);
      return nullptr;
    }
    const bool hadBytes = !m->resBytes.empty();
    IndexResources(m);
    if (hadBytes && !m->resOk) {  // a damaged resource section
      std::string why = m->resErrorText;
      delete m;
      SetModuleError(ERROR_BAD_EXE_FORMAT, why);
      return nullptr;
    }
    std::lock_guard<std::mutex> lock(LoaderLock());
    Modules().push_back(m);
    return m;
  }

  dlerror();
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = dlerror();
    std::string text = e ? e : "cannot load";
    SetModuleError(ClassifyLoadFailure(path, text), path.string() + ": " + text);
    return nullptr;
  }
  return Adopt(h, path, true);
}

HMODULE ProgramModuleHandle() { return ProgramModule(); }

}  // namespace zv::detail

using namespace zv::detail;

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
  if (!lpLibFileName) {
    SetModuleError(ERROR_INVALID_PARAMETER, "no module name");
    return nullptr;
  }
  return LoadImpl(zv::detail::Utf8FromAnsi(lpLibFileName), 0, __builtin_return_address(0));
}

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) {
  if (!lpLibFileName) {
    SetModuleError(ERROR_INVALID_PARAMETER, "no module name");
    return nullptr;
  }
  return LoadImpl(zv::ToUtf8(lpLibFileName), 0, __builtin_return_address(0));
}

HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE, DWORD dwFlags) {
  if (!lpLibFileName) {
    SetModuleError(ERROR_INVALID_PARAMETER, "no module name");
    return nullptr;
  }
  return LoadImpl(zv::detail::Utf8FromAnsi(lpLibFileName), dwFlags, __builtin_return_address(0));
}

HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE, DWORD dwFlags) {
  if (!lpLibFileName) {
    SetModuleError(ERROR_INVALID_PARAMETER, "no module name");
    return nullptr;
  }
  return LoadImpl(zv::ToUtf8(lpLibFileName), dwFlags, __builtin_return_address(0));
}

BOOL FreeLibrary(HMODULE hLibModule) {
  void* toClose = nullptr;
  ZvModule* toDelete = nullptr;
  {
    std::lock_guard<std::mutex> lock(LoaderLock());
    if (!IsLiveModule(hLibModule)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    ZvModule* m = hLibModule;
    if (m->loads == 0) return TRUE;  // an image we did not load: nothing to give back
    --m->loads;
    if (!m->data) toClose = m->dl;
    if (m->loads == 0 && !m->external) {
      auto& l = Modules();
      l.erase(std::find(l.begin(), l.end(), m));
      KeepBytes(m);
      toDelete = m;
    }
  }
  if (toClose) dlclose(toClose);
  delete toDelete;
  return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  void* dl = nullptr;
  void* lm = nullptr;
  {
    std::lock_guard<std::mutex> lock(LoaderLock());
    if (!IsLiveModule(hModule)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    if (hModule->data) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
    dl = hModule->dl;
    lm = hModule->linkMap;
  }
  if (!lpProcName) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // A symbol counts only when it is defined in this module's own image.
  auto own = [&](const char* sym) -> void* {
    dlerror();
    void* p = dlsym(dl, sym);
    if (!p) return nullptr;
    if (lm && LinkMapOf(p) != lm) return nullptr;
    return p;
  };
  if (IS_INTRESOURCE(lpProcName)) {
    const uint32_t ordinal = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lpProcName));
    const auto* table = static_cast<const ZvOrdinal*>(own(ZV_ORDINAL_TABLE_SYMBOL));
    if (ordinal != 0 && table) {
      for (size_t i = 0; i < 0x10000 && table[i].ordinal != 0; ++i)
        if (table[i].ordinal == ordinal) {
          if (!table[i].fn) break;
          return reinterpret_cast<FARPROC>(table[i].fn);
        }
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* p = own(lpProcName);
  if (!p) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(p);
}

namespace {

struct LoadedImage {
  std::string name;
  const void* inside;
};

int CollectImage(dl_phdr_info* info, size_t, void* data) {
  auto* out = static_cast<std::vector<LoadedImage>*>(data);
  const void* inside = nullptr;
  for (int i = 0; i < info->dlpi_phnum; ++i)
    if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_memsz > 0) {
      inside = reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
      break;
    }
  if (inside) out->push_back({info->dlpi_name ? info->dlpi_name : "", inside});
  return 0;
}

HMODULE ModuleHandleUtf8(const std::string& name) {
  std::string file = name;
  if (auto pos = file.find_last_of("/\\"); pos != std::string::npos) file = file.substr(pos + 1);
  const auto names = Candidates(file);
  if (names.empty()) {
    SetModuleError(ERROR_MOD_NOT_FOUND, "empty module name");
    return nullptr;
  }
  std::vector<LoadedImage> images;
  dl_iterate_phdr(CollectImage, &images);
  for (const auto& img : images) {
    fs::path p = img.name.empty() ? ProgramPath() : fs::path(img.name);
    if (NameMatches(p.filename().string(), names)) return zv::ModuleFromAddress(img.inside);
  }
  SetModuleError(ERROR_MOD_NOT_FOUND, name + ": no such module loaded");
  return nullptr;
}

template <class C>
DWORD CopyOut(const std::basic_string<C>& s, C* buf, DWORD n) {
  if (!buf || n == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (s.size() < n) {
    std::copy(s.begin(), s.end(), buf);
    buf[s.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(s.size());
  }
  std::copy(s.begin(), s.begin() + (n - 1), buf);
  buf[n - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return n;
}

bool ModuleFilePath(HMODULE h, fs::path& out) {
  if (!h) h = ProgramModule();
  std::lock_guard<std::mutex> lock(LoaderLock());
  if (!IsLiveModule(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  out = h->path;
  return true;
}

}  // namespace

HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
  if (!lpModuleName) return ProgramModule();
  return ModuleHandleUtf8(Utf8FromAnsi(lpModuleName));
}

HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
  if (!lpModuleName) return ProgramModule();
  return ModuleHandleUtf8(zv::ToUtf8(lpModuleName));
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  fs::path p;
  if (!ModuleFilePath(hModule, p)) return 0;
  return CopyOut(zv::U16ToMb(zv::ToWindowsPath(p), CP_ACP), lpFilename, nSize);
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  fs::path p;
  if (!ModuleFilePath(hModule, p)) return 0;
  return CopyOut(zv::ToWindowsPath(p), lpFilename, nSize);
}

BOOL DisableThreadLibraryCalls(HMODULE) { return TRUE; }

namespace zv {

void SetModuleSubstitute(const std::string& stem, const std::filesystem::path& replacement) {
  std::lock_guard<std::mutex> g(SubstituteLock());
  if (replacement.empty())
    Substitutes().erase(LowerStem(stem));
  else
    Substitutes()[LowerStem(stem)] = replacement;
}

bool SubstituteModuleHolding(const std::string& stem, const void* symbol) {
  Dl_info info{};
  if (dladdr(symbol, &info) && info.dli_fname && *info.dli_fname) SetModuleSubstitute(stem, info.dli_fname);
  return true;
}

HMODULE ModuleFromAddress(const void* address) {
  link_map* lm = address ? LinkMapOf(address) : nullptr;
  if (!lm) {
    SetModuleError(ERROR_MOD_NOT_FOUND, "address outside every loaded module");
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(LoaderLock());
    for (ZvModule* m : Modules())
      if (!m->data && m->linkMap == lm) return m;
  }
  if (!lm->l_name || !lm->l_name[0]) return ProgramModule();
  void* h = dlopen(lm->l_name, RTLD_LAZY | RTLD_NOLOAD);
  if (!h) {
    SetModuleError(ERROR_MOD_NOT_FOUND, std::string(lm->l_name) + ": not loaded");
    return nullptr;
  }
  return Adopt(h, ImagePath(lm), false);
}

fs::path ResolveModulePath(const std::string& name, const fs::path& callerFolder) {
  if (name.empty()) return {};
  if (HasFolder(name)) {
    const auto cut = name.find_last_of("/\\");
    std::string folderPart, file;
    if (cut == std::string::npos) {  // "C:X.DLL": relative to the drive's current folder; take its root
      folderPart = name.substr(0, 2) + "\\";
      file = name.substr(2);
    } else {
      folderPart = name.substr(0, cut + 1);
      file = name.substr(cut + 1);
    }
    fs::path folder = MapPathUtf8(folderPart);
    if (folder.empty()) return {};
    return FindCandidates(folder, Candidates(file));
  }
  const auto names = Candidates(name);
  // A module of that name that LoadLibrary already holds.
  {
    std::lock_guard<std::mutex> lock(LoaderLock());
    for (ZvModule* m : Modules())
      if (!m->data && m->loads > 0 && NameMatches(m->path.filename().string(), names)) return m->path;
  }
  if (fs::path p = FindCandidates(callerFolder, names); !p.empty()) return p;
  if (fs::path p = FindCandidates(ProgramPath().parent_path(), names); !p.empty()) return p;
  if (const char* env = std::getenv("ZV_MODULE_PATH")) {
    std::string list = env;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      std::string dir = list.substr(start, end - start);
      if (!dir.empty())
        if (fs::path p = FindCandidates(fs::path(dir), names); !p.empty()) return p;
      start = end + 1;
    }
  }
  return {};
}

bool IsDataModule(HMODULE h) {
  std::lock_guard<std::mutex> lock(detail::LoaderLock());
  return detail::IsLiveModule(h) && h->data;
}

fs::path ModulePath(HMODULE h) {
  std::lock_guard<std::mutex> lock(detail::LoaderLock());
  return detail::IsLiveModule(h) ? h->path : fs::path();
}

std::string ModuleErrorText() { return detail::t_errorText; }

}  // namespace zv
