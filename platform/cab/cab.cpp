// Cabinets over libgcab.
//
// The common cabinet (one folder, MSZIP or stored, see ReadWholeFolder) is
// decompressed whole into one buffer, and its files are placed from it in
// turn. Any other extraction runs one libgcab pass over the cabinet. libgcab asks a callback
// before each file and finishes the file before it asks about the next, so
// the callback of file k places file k-1 and reports it; the last one is
// placed after the pass. When no file of the cabinet is larger than the
// in-memory limit (64 MiB), libgcab decompresses each file into memory and it is
// written to its target in one go (a new file directly, relative to the
// descriptor of its folder, an existing one replaced through a temporary file
// beside it); otherwise files are written
// into a private temporary folder under names of our own, never under names
// from the cabinet, and renamed into place.
#include "platform/cab/cab.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/cab/gcablib.h"

namespace zv::cab {
namespace {

// The libraries' functions; only called once LibraryThere() said they are there.
const GcabLibrary& G() { return *Gcab(); }

bool Fail(DWORD err, std::string* message, const std::string& text);

// Whether the cabinet library is there (opened on the first call), else
// false with ERROR_MOD_NOT_FOUND and the loader's reason.
bool LibraryThere(std::string* message) {
  if (Gcab()) return true;
  return Fail(ERROR_MOD_NOT_FOUND, message, GcabLoadError());
}

template <class T>
struct GObjectDeleter {
  void operator()(T* p) const {
    if (p) G().object_unref(p);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct GErrorHolder {
  GError* e = nullptr;
  ~GErrorHolder() {
    if (e) G().error_free(e);
  }
  std::string text() const { return e && e->message ? e->message : "unknown error"; }
};

bool Fail(DWORD err, std::string* message, const std::string& text) {
  if (message) *message = text;
  SetLastError(err);
  return false;
}

// Names are stored in UTF-8 when the cabinet says so, else in the ANSI code page.
std::u16string NameOf(GCabFile* f) {
  const char* n = G().file_get_name(f);
  if (!n) return std::u16string();
  if (G().file_get_attributes(f) & GCAB_FILE_ATTRIBUTE_NAME_IS_UTF) return zv::ToU16(n);
  bool ascii = true;
  for (const char* p = n; *p; ++p)
    if (static_cast<unsigned char>(*p) >= 0x80) ascii = false;
  return ascii ? zv::ToU16(n) : zv::MbToU16(n);
}

Entry EntryOf(GCabFile* f) {
  Entry e;
  e.name = NameOf(f);
  e.size = G().file_get_size(f);
  e.attributes = static_cast<uint16_t>(G().file_get_attributes(f) & 0xFFFF);
  if (GDateTime* dt = G().file_get_date_time(f)) {
    int y = G().date_time_get_year(dt);
    if (y >= 1980 && y <= 2107) {
      e.dosDate = static_cast<uint16_t>(((y - 1980) << 9) | (G().date_time_get_month(dt) << 5) |
                                        G().date_time_get_day_of_month(dt));
      e.dosTime = static_cast<uint16_t>((G().date_time_get_hour(dt) << 11) | (G().date_time_get_minute(dt) << 5) |
                                        (G().date_time_get_second(dt) / 2));
    }
    G().date_time_unref(dt);
  }
  return e;
}

// Opens and reads the cabinet's directory.
GPtr<GCabCabinet> Open(const std::filesystem::path& path, std::string* message) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    Fail(ERROR_FILE_NOT_FOUND, message, "cabinet not found: " + path.string());
    return nullptr;
  }
  if (!LibraryThere(message)) return nullptr;
  GPtr<GFile> file(G().file_new_for_path(path.c_str()));
  GErrorHolder err;
  GPtr<GFileInputStream> in(G().file_read(file.get(), nullptr, &err.e));
  if (!in) {
    Fail(ERROR_FILE_NOT_FOUND, message, "cannot open cabinet " + path.string() + ": " + err.text());
    return nullptr;
  }
  GPtr<GCabCabinet> cab(G().cabinet_new());
  if (!G().cabinet_load(cab.get(), &in->parent_instance, nullptr, &err.e)) {
    Fail(ERROR_INVALID_DATA, message, "not a valid cabinet " + path.string() + ": " + err.text());
    return nullptr;
  }
  return cab;
}

// A private folder for work files, removed with everything in it.
class TempFolder {
 public:
  bool make() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string tmpl = (base / "zvcab.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return false;
    path_ = tmpl;
    return true;
  }
  const std::filesystem::path& path() const { return path_; }
  ~TempFolder() {
    if (!path_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(path_, ec);
    }
  }

 private:
  std::filesystem::path path_;
};

// Files up to this size are decompressed in memory (see above).
uint64_t g_inMemoryLimit = uint64_t(64) << 20;

// The cabinet's files in cabinet order, read from its directory in one walk:
// their entries, the files themselves (for the pass to find a file's entry)
// and whether every one fits the in-memory limit.
struct Listing {
  std::vector<Entry> entries;
  std::vector<GCabFile*> files;
  bool fitInMemory = true;
};

Listing ListingOf(GCabCabinet* cab) {
  Listing listing;
  GPtrArray* folders = G().cabinet_get_folders(cab);
  for (guint i = 0; folders && i < folders->len; ++i) {
    GSList* files = G().folder_get_files(static_cast<GCabFolder*>(g_ptr_array_index(folders, i)));
    for (GSList* l = files; l; l = l->next) {
      auto* f = static_cast<GCabFile*>(l->data);
      listing.entries.push_back(EntryOf(f));
      listing.files.push_back(f);
      if (G().file_get_size(f) > g_inMemoryLimit) listing.fitInMemory = false;
    }
    G().slist_free(files);
  }
  return listing;
}

// ---- The whole folder in one go ----------------------------------------
// The common cabinet (one folder, MSZIP or no compression, no reserved
// fields, no set, every block's checksum right or absent) is decompressed
// whole into one buffer before any file is placed: libdeflate inflates each
// block, and a block that reaches back into the one before (MSZIP carries
// the window from block to block; libdeflate refuses what lies before its
// output) is inflated by zlib with the block before as its dictionary. Every
// file's bytes are then a piece of that buffer. Any other cabinet, and any
// cabinet in which something does not fit, goes through libgcab's
// extraction, which gives the errors.

// The folder's bytes above this go through libgcab (one file at a time).
constexpr uint64_t kWholeFolderLimit = uint64_t(256) << 20;
constexpr size_t kBlockMax = 32768;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The checksum of a data block's bytes (the cabinet format's).
uint32_t BlockChecksum(const uint8_t* in, size_t n, uint32_t seed) {
  uint32_t sum = seed;
  for (size_t i = 0; i + 4 <= n; i += 4) sum ^= Le32(in + i);
  uint32_t rest = 0;
  const uint8_t* tail = in + (n & ~size_t(3));
  switch (n % 4) {
    case 3: rest |= uint32_t(*tail++) << 16; [[fallthrough]];
    case 2: rest |= uint32_t(*tail++) << 8; [[fallthrough]];
    case 1: rest |= uint32_t(*tail++); break;
    default: break;
  }
  return sum ^ rest;
}

struct WholeFolder {
  std::shared_ptr<std::vector<uint8_t>> bytes;
  std::vector<std::pair<size_t, size_t>> files;  // offset and size, in listing order
};

class Inflater {
 public:
  Inflater() = default;
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() {
    if (fast_) libdeflate_free_decompressor(fast_);
    if (zlibReady_) inflateEnd(&z_);
  }
  // One MSZIP block ("CK" and a deflate stream) into out[0, size), the
  // block before it (for the window) in out[-before, 0).
  bool Block(const uint8_t* in, size_t n, uint8_t* out, size_t size, size_t before) {
    if (n < 2 || in[0] != 'C' || in[1] != 'K') return false;
    if (!fast_ && !(fast_ = libdeflate_alloc_decompressor())) return false;
    size_t made = 0;
    if (libdeflate_deflate_decompress(fast_, in + 2, n - 2, out, size, &made) == LIBDEFLATE_SUCCESS && made == size)
      return true;
    if (!zlibReady_) {
      z_ = z_stream{};
      if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) return false;
      zlibReady_ = true;
    } else if (inflateReset(&z_) != Z_OK) {
      return false;
    }
    if (before && inflateSetDictionary(&z_, out - before, uInt(before)) != Z_OK) return false;
    z_.next_in = const_cast<Bytef*>(in + 2);
    z_.avail_in = uInt(n - 2);
    z_.next_out = out;
    z_.avail_out = uInt(size);
    const int r = inflate(&z_, Z_FINISH);
    return r == Z_STREAM_END && z_.avail_out == 0;
  }

 private:
  libdeflate_decompressor* fast_ = nullptr;
  z_stream z_{};
  bool zlibReady_ = false;
};

// The folder of the cabinet whole, or false (then libgcab extracts it).
bool ReadWholeFolder(const std::filesystem::path& path, const Listing& listing, WholeFolder* out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  std::vector<uint8_t> cab;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= kWholeFolderLimit;
  if (ok) cab.resize(size_t(st.st_size));
  for (size_t done = 0; ok && done < cab.size();) {
    const ssize_t r = ::read(fd, cab.data() + done, cab.size() - done);
    if (r < 0 && errno == EINTR) continue;
    ok = r > 0;
    if (ok) done += size_t(r);
  }
  ::close(fd);
  const size_t n = cab.size();
  const uint8_t* c = cab.data();
  // The head: no reserved fields, no set; one folder; the files as listed.
  if (!ok || n < 44 || std::memcmp(c, "MSCF", 4) != 0 || Le16(c + 30) != 0 || Le16(c + 26) != 1 ||
      Le16(c + 28) != listing.files.size())
    return false;
  const uint32_t dataStart = Le32(c + 36);
  const uint16_t blocks = Le16(c + 40), compression = Le16(c + 42);
  if (compression > 1) return false;
  size_t at = Le32(c + 16);
  uint64_t end = 0;
  out->files.clear();
  for (GCabFile* f : listing.files) {
    if (at > n || n - at < 16) return false;
    const uint32_t size = Le32(c + at), offset = Le32(c + at + 4);
    const char* name = G().file_get_name(f);
    const size_t nameLength = name ? std::strlen(name) : 0;
    if (Le16(c + at + 8) != 0 || size != G().file_get_size(f) || n - at - 16 < nameLength + 1 ||
        std::memcmp(c + at + 16, name ? name : "", nameLength + 1) != 0)
      return false;
    out->files.emplace_back(offset, size);
    end = std::max(end, uint64_t(offset) + size);
    at += 16 + nameLength + 1;
  }
  // The blocks: their sizes first, then each one inflated into its place.
  std::vector<std::pair<size_t, size_t>> block;  // where its bytes start, how many it makes
  uint64_t total = 0;
  at = dataStart;
  for (uint16_t b = 0; b < blocks; ++b) {
    if (at > n || n - at < 8) return false;
    const uint32_t sum = Le32(c + at);
    const uint16_t packed = Le16(c + at + 4), made = Le16(c + at + 6);
    if (n - at - 8 < packed || made > kBlockMax || (compression == 0 && packed != made)) return false;
    if (sum != 0 && BlockChecksum(c + at + 4, 4, BlockChecksum(c + at + 8, packed, 0)) != sum) return false;
    block.emplace_back(at + 8, packed);
    total += made;
    at += 8 + size_t(packed);
  }
  if (end > total || total > kWholeFolderLimit) return false;
  auto bytes = std::make_shared<std::vector<uint8_t>>(size_t(total));
  Inflater inflater;
  size_t place = 0, before = 0;
  at = dataStart;
  for (uint16_t b = 0; b < blocks; ++b) {
    const size_t made = Le16(c + at + 6);
    const uint8_t* in = c + block[b].first;
    uint8_t* to = bytes->data() + place;
    if (compression == 0) {
      if (made) std::memcpy(to, in, made);
    } else if (made && !inflater.Block(in, block[b].second, to, made, before)) {
      return false;
    }
    place += made;
    before = std::min(place, kBlockMax);  // the window: up to 32 KiB of what came before
    at += 8 + block[b].second;
  }
  out->bytes = std::move(bytes);
  return true;
}

// Writes n bytes to fd; NO_ERROR or the error of the write that failed.
DWORD WriteFully(int fd, const char* data, size_t n) {
  for (size_t done = 0; done < n;) {
    const ssize_t w = ::write(fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return zv::Win32ErrorFromErrno(errno);
    done += size_t(w);
  }
  return NO_ERROR;
}

mode_t CurrentUmask() {
  const mode_t m = umask(0);
  umask(m);
  return m;
}

// A temporary file beside target (same folder, a dot name of its own), with
// the permissions a new file gets.
int OpenBeside(const std::filesystem::path& target, std::string* made) {
  const std::filesystem::path dir = target.parent_path();
  *made = ((dir.empty() ? std::filesystem::path(".") : dir) / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(made->data());
  if (fd >= 0) fchmod(fd, 0666 & ~CurrentUmask());
  return fd;
}

// The folder the targets of a pass are written into, opened once (as a path
// descriptor) for a run of files that go there and written relative to it,
// so no file's path is walked again. A folder named differently (another
// text) is opened afresh; a folder that is gone when a file is written is
// looked up again by its path.
class TargetFolder {
 public:
  TargetFolder() = default;
  TargetFolder(const TargetFolder&) = delete;
  TargetFolder& operator=(const TargetFolder&) = delete;
  ~TargetFolder() { Close(); }

  // The descriptor of the folder `dir` (AT_FDCWD for an empty text), or -1
  // with errno set.
  int At(std::string_view dir, bool afresh = false) {
    if (dir.empty()) return AT_FDCWD;
    if (!afresh && fd_ >= 0 && dir == dir_) return fd_;
    Close();
    dir_.assign(dir);
    fd_ = ::open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd_;
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
  std::string dir_;
};

// Writes a decompressed file to target whole: a new target is created and
// written directly (and removed again when the write fails), an existing one
// is replaced through a temporary file beside it, so that a failure never
// leaves a partial file and never damages the file that was there. A new
// target costs one create (exclusive, no link followed, relative to the
// folder's descriptor), one write and one close.
DWORD WriteWhole(const char* data, size_t size, const std::filesystem::path& target, TargetFolder* folders) {
  const std::string& text = target.native();
  const size_t cut = text.rfind('/');
  const std::string_view leaf = cut == std::string::npos ? std::string_view(text) : std::string_view(text).substr(cut + 1);
  if (leaf.empty()) return ERROR_BAD_PATHNAME;
  const std::string_view dir = cut == std::string::npos ? std::string_view() : std::string_view(text).substr(0, cut ? cut : 1);
  const std::string name(leaf);
  constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int at = folders->At(dir);
  int fd = at == -1 ? -1 : ::openat(at, name.c_str(), kCreate, 0666);
  if (fd < 0 && at != -1 && at != AT_FDCWD && errno == ENOENT) {
    // The folder may have been replaced since it was opened: by its path again.
    at = folders->At(dir, true);
    fd = at == -1 ? -1 : ::openat(at, name.c_str(), kCreate, 0666);
  }
  if (fd >= 0) {
    DWORD result = WriteFully(fd, data, size);
    if (::close(fd) != 0 && result == NO_ERROR) result = ERROR_WRITE_FAULT;
    if (result != NO_ERROR) ::unlinkat(at, name.c_str(), 0);
    return result;
  }
  if (errno == ENOENT || errno == ENOTDIR) return ERROR_PATH_NOT_FOUND;
  if (errno != EEXIST) return zv::Win32ErrorFromErrno(errno);
  struct stat st {};
  if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  std::string made;
  fd = OpenBeside(target, &made);
  if (fd < 0) return zv::Win32ErrorFromErrno(errno);
  DWORD result = WriteFully(fd, data, size);
  if (::close(fd) != 0 && result == NO_ERROR) result = ERROR_WRITE_FAULT;
  if (result == NO_ERROR && std::rename(made.c_str(), target.c_str()) != 0) result = zv::Win32ErrorFromErrno(errno);
  if (result != NO_ERROR) ::unlink(made.c_str());
  return result;
}

// Moves a finished work file to target: rename when on the same file system,
// else a copy into a temporary file beside the target, then rename.
DWORD PlaceFile(const std::filesystem::path& work, const std::filesystem::path& target) {
  if (target.empty() || target.filename().empty()) return ERROR_BAD_PATHNAME;
  std::error_code ec;
  std::filesystem::path dir = target.parent_path();
  if (!dir.empty() && !std::filesystem::is_directory(dir, ec)) return ERROR_PATH_NOT_FOUND;
  if (std::filesystem::is_directory(target, ec)) return ERROR_ACCESS_DENIED;
  if (std::rename(work.c_str(), target.c_str()) == 0) return NO_ERROR;
  if (errno != EXDEV) return zv::Win32ErrorFromErrno(errno);
  std::string tmpl;
  int out = OpenBeside(target, &tmpl);
  if (out < 0) return zv::Win32ErrorFromErrno(errno);
  int in = ::open(work.c_str(), O_RDONLY | O_CLOEXEC);
  DWORD result = in < 0 ? zv::Win32ErrorFromErrno(errno) : NO_ERROR;
  char buf[65536];
  while (result == NO_ERROR) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result = zv::Win32ErrorFromErrno(errno);
    if (n <= 0) break;
    result = WriteFully(out, buf, static_cast<size_t>(n));
  }
  if (in >= 0) ::close(in);
  if (result == NO_ERROR && fsync(out) != 0) result = zv::Win32ErrorFromErrno(errno);
  if (::close(out) != 0 && result == NO_ERROR) result = ERROR_WRITE_FAULT;
  if (result == NO_ERROR && std::rename(tmpl.c_str(), target.c_str()) != 0) result = zv::Win32ErrorFromErrno(errno);
  if (result != NO_ERROR) ::unlink(tmpl.c_str());
  return result;
}

struct Pass {
  const DecideFn* decide;
  const ExtractedFn* extracted;
  const IterateHooks* hooks;
  const Listing* listing;
  size_t next = 0;             // where the next file is looked for in the listing
  bool inMemory = false;       // decompressed into memory, written whole
  std::filesystem::path work;  // else the temporary folder
  TargetFolder folders;
  GBytes* none = nullptr;      // what a written file's memory is replaced by
  unsigned counter = 0;
  bool stop = false;     // abort asked, or a report said stop
  DWORD stopError = 0;   // why
  // The file extracted last, waiting to be placed.
  bool pending = false;
  GCabFile* pendingFile = nullptr;
  const Entry* pendingEntry = nullptr;
  std::filesystem::path pendingWork, pendingTarget;

  ~Pass() {
    if (none) G().bytes_unref(none);
  }

  // The entry of a file of the listing: libgcab extracts in the order of the
  // files' data, which is the listing's order for every cabinet written in
  // one go, so the entry is looked for from the last one on.
  const Entry* EntryFor(GCabFile* file) {
    const std::vector<GCabFile*>& files = listing->files;
    for (size_t n = 0; n < files.size(); ++n) {
      const size_t i = (next + n) % files.size();
      if (files[i] == file) {
        next = i + 1;
        return &listing->entries[i];
      }
    }
    return nullptr;
  }

  DWORD placePending() {
    if (inMemory) {
      GBytes* bytes = G().file_get_bytes(pendingFile);
      gsize size = 0;
      const auto* data = bytes ? static_cast<const char*>(G().bytes_get_data(bytes, &size)) : nullptr;
      const bool handOnly = hooks->written && hooks->handOnly && hooks->handOnly(*pendingEntry);
      const DWORD err = !bytes && pendingEntry->size != 0 ? ERROR_INVALID_DATA
                        : handOnly                        ? NO_ERROR
                                                          : WriteWhole(data ? data : "", size, pendingTarget, &folders);
      if (err == NO_ERROR && hooks->written) {
        // The library's buffer is handed over as it is: held by a reference
        // of its own, which the last copy of the HeldBytes gives back.
        HeldBytes held;
        held.bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data), data ? size : 0);
        if (bytes)
          held.owner = std::shared_ptr<const void>(G().bytes_ref(bytes), [](const void* b) {
            G().bytes_unref(static_cast<GBytes*>(const_cast<void*>(b)));
          });
        hooks->written(*pendingEntry, held);
      }
      // The file's memory goes as soon as it is written.
      if (!none) none = G().bytes_new(nullptr, 0);
      G().file_set_bytes(pendingFile, none);
      return err;
    }
    const DWORD err = PlaceFile(pendingWork, pendingTarget);
    std::error_code ec;
    std::filesystem::remove(pendingWork, ec);
    return err;
  }

  // Places the pending file and reports it; sets stop when the caller wants to stop.
  void finishPending() {
    if (!pending) return;
    pending = false;
    const DWORD err = placePending();
    if (*extracted) {
      DWORD answer = (*extracted)(*pendingEntry, pendingTarget, err);
      if (answer != NO_ERROR) {
        stop = true;
        stopError = answer;
      }
    } else if (err != NO_ERROR) {
      stop = true;
      stopError = err;
    }
  }

  static gboolean OnFile(GCabFile* file, gpointer self) {
    auto* p = static_cast<Pass*>(self);
    p->finishPending();
    if (p->stop) return FALSE;
    const Entry* e = p->EntryFor(file);
    if (!e) return FALSE;  // not a file of the cabinet's directory
    std::filesystem::path target;
    UINT op = (*p->decide)(*e, &target);
    if (op == FILEOP_ABORT) {
      p->stop = true;
      if (p->stopError == 0) p->stopError = ERROR_CANCELLED;
      return FALSE;
    }
    if (op != FILEOP_DOIT) return FALSE;
    if (!p->inMemory) {
      char name[32];
      std::snprintf(name, sizeof name, "f%06u", p->counter++);
      G().file_set_extract_name(file, name);
      p->pendingWork = p->work / name;
    }
    p->pending = true;
    p->pendingFile = file;
    p->pendingEntry = e;
    p->pendingTarget = std::move(target);
    return TRUE;
  }
};

}  // namespace

uint64_t SetInMemoryLimit(uint64_t bytes) {
  const uint64_t before = g_inMemoryLimit;
  g_inMemoryLimit = bytes;
  return before;
}

bool Iterate(const std::filesystem::path& cabinet, const DecideFn& decide, const ExtractedFn& extracted,
             std::string* message, const IterateHooks& hooks) {
  GPtr<GCabCabinet> cab = Open(cabinet, message);
  if (!cab) return false;
  const Listing listing = ListingOf(cab.get());
  if (hooks.listed && !hooks.listed(listing.entries)) return Fail(ERROR_CANCELLED, message, "extraction cancelled");
  WholeFolder whole;
  if (listing.fitInMemory && ReadWholeFolder(cabinet, listing, &whole)) {
    // Each file in turn, in the order of its data as libgcab takes them:
    // asked, placed from its piece of the folder, told.
    std::vector<size_t> turn(listing.entries.size());
    for (size_t i = 0; i < turn.size(); ++i) turn[i] = i;
    std::stable_sort(turn.begin(), turn.end(),
                     [&](size_t a, size_t b) { return whole.files[a].first < whole.files[b].first; });
    TargetFolder folders;
    for (const size_t i : turn) {
      const Entry& e = listing.entries[i];
      std::filesystem::path target;
      const UINT op = decide(e, &target);
      if (op == FILEOP_ABORT) return Fail(ERROR_CANCELLED, message, "extraction cancelled");
      if (op != FILEOP_DOIT) continue;
      const auto* data = whole.bytes->data() + whole.files[i].first;
      const size_t size = whole.files[i].second;
      const bool handOnly = hooks.written && hooks.handOnly && hooks.handOnly(e);
      const DWORD err = handOnly ? NO_ERROR : WriteWhole(reinterpret_cast<const char*>(data), size, target, &folders);
      if (err == NO_ERROR && hooks.written) hooks.written(e, HeldBytes{std::span<const uint8_t>(data, size), whole.bytes});
      const DWORD answer = extracted ? extracted(e, target, err) : err;
      if (answer != NO_ERROR) {
        const DWORD why = answer;
        return Fail(why, message, why == ERROR_CANCELLED ? "extraction cancelled" : "extraction failed");
      }
    }
    SetLastError(NO_ERROR);
    return true;
  }
  Pass pass;
  pass.decide = &decide;
  pass.extracted = &extracted;
  pass.hooks = &hooks;
  pass.listing = &listing;
  pass.inMemory = listing.fitInMemory;
  TempFolder tmp;
  if (!pass.inMemory && !tmp.make())
    return Fail(zv::Win32ErrorFromErrno(errno), message, "cannot make a temporary folder");
  pass.work = tmp.path();
  GPtr<GFile> dir(pass.inMemory ? nullptr : G().file_new_for_path(tmp.path().c_str()));
  GErrorHolder err;
  bool ok = G().cabinet_extract(cab.get(), dir.get(), &Pass::OnFile, nullptr, &pass, nullptr, &err.e);
  if (!ok) {
    // The file being written when the damage showed is dropped.
    pass.pending = false;
    return Fail(ERROR_INVALID_DATA, message, "damaged cabinet " + cabinet.string() + ": " + err.text());
  }
  pass.finishPending();
  if (pass.stop) {
    DWORD e = pass.stopError ? pass.stopError : ERROR_CANCELLED;
    return Fail(e, message, e == ERROR_CANCELLED ? "extraction cancelled" : "extraction failed");
  }
  SetLastError(NO_ERROR);
  return true;
}

bool List(const std::filesystem::path& cabinet, std::vector<Entry>* entries, std::string* message) {
  if (!entries) return Fail(ERROR_INVALID_PARAMETER, message, "no list");
  entries->clear();
  GPtr<GCabCabinet> cab = Open(cabinet, message);
  if (!cab) return false;
  *entries = std::move(ListingOf(cab.get()).entries);
  return true;
}

namespace {
bool SameNameNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ToUpperW(a[i]) != ToUpperW(b[i])) return false;
  return true;
}
}  // namespace

bool Extract(const std::filesystem::path& cabinet, std::u16string_view name, const std::filesystem::path& target,
             std::string* message) {
  // An exact match wins over one that differs in case.
  std::vector<Entry> entries;
  if (!List(cabinet, &entries, message)) return false;
  std::u16string chosen;
  for (const Entry& e : entries)
    if (e.name == name) chosen = e.name;
  if (chosen.empty())
    for (const Entry& e : entries)
      if (chosen.empty() && SameNameNoCase(e.name, name)) chosen = e.name;
  if (chosen.empty()) return Fail(ERROR_FILE_NOT_FOUND, message, "no such file in the cabinet: " + zv::ToUtf8(name));
  bool done = false;
  DWORD placeError = NO_ERROR;
  bool ok = Iterate(
      cabinet,
      [&](const Entry& e, std::filesystem::path* t) {
        if (done || e.name != chosen) return FILEOP_SKIP;
        done = true;
        *t = target;
        return FILEOP_DOIT;
      },
      [&](const Entry&, const std::filesystem::path&, DWORD error) {
        placeError = error;
        return error;
      },
      message);
  if (!ok) return false;
  if (placeError != NO_ERROR) return Fail(placeError, message, "cannot write " + target.string());
  return true;
}

namespace {
// The relative path for a name in the cabinet, or empty when the name is
// absolute or would climb out of the folder.
std::filesystem::path SafeRelative(const std::u16string& name) {
  std::string n = zv::ToUtf8(name);
  for (char& c : n)
    if (c == '\\') c = '/';
  if (n.empty() || n[0] == '/' || (n.size() >= 2 && n[1] == ':')) return {};
  std::filesystem::path out;
  size_t start = 0;
  while (start <= n.size()) {
    size_t end = n.find('/', start);
    if (end == std::string::npos) end = n.size();
    std::string part = n.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return {};
    out /= part;
    start = end + 1;
  }
  return out;
}
}  // namespace

bool ExtractAll(const std::filesystem::path& cabinet, const std::filesystem::path& folder,
                std::vector<std::u16string>* extracted, std::string* message) {
  if (extracted) extracted->clear();
  std::vector<Entry> entries;
  if (!List(cabinet, &entries, message)) return false;
  for (const Entry& e : entries)
    if (SafeRelative(e.name).empty())
      return Fail(ERROR_BAD_PATHNAME, message, "refused name in cabinet: " + zv::ToUtf8(e.name));
  if (!zv::CreateDirectories(folder)) return Fail(GetLastError(), message, "cannot make " + folder.string());
  DWORD placeError = NO_ERROR;
  bool ok = Iterate(
      cabinet,
      [&](const Entry& e, std::filesystem::path* t) {
        *t = folder / SafeRelative(e.name);
        if (!zv::CreateDirectories(t->parent_path())) return FILEOP_SKIP;
        return FILEOP_DOIT;
      },
      [&](const Entry& e, const std::filesystem::path&, DWORD error) {
        if (error == NO_ERROR && extracted) extracted->push_back(e.name);
        if (error != NO_ERROR) placeError = error;
        return error;
      },
      message);
  if (!ok) return false;
  if (placeError != NO_ERROR) return Fail(placeError, message, "cannot write below " + folder.string());
  return true;
}

bool Create(const std::filesystem::path& cabinet,
            const std::vector<std::pair<std::u16string, std::filesystem::path>>& files, Compression compression,
            std::string* message) {
  if (!LibraryThere(message)) return false;
  GPtr<GCabCabinet> cab(G().cabinet_new());
  GCabFolder* folder =
      G().folder_new(compression == Compression::MSZIP ? GCAB_COMPRESSION_MSZIP : GCAB_COMPRESSION_NONE);
  GPtr<GCabFolder> folderHold(folder);
  GErrorHolder err;
  for (const auto& [name, source] : files) {
    std::string n = zv::ToUtf8(name);
    std::error_code ec;
    if (n.empty()) return Fail(ERROR_INVALID_NAME, message, "empty name in cabinet");
    if (!std::filesystem::is_regular_file(source, ec))
      return Fail(ERROR_FILE_NOT_FOUND, message, "no such file: " + source.string());
    GPtr<GFile> src(G().file_new_for_path(source.c_str()));
    GPtr<GCabFile> cf(G().file_new_with_file(n.c_str(), src.get()));
    if (!G().folder_add_file(folder, cf.get(), FALSE, nullptr, &err.e))
      return Fail(ERROR_INVALID_PARAMETER, message, "cannot add " + n + ": " + err.text());
  }
  if (!G().cabinet_add_folder(cab.get(), folder, &err.e))
    return Fail(ERROR_INVALID_PARAMETER, message, "cannot add folder: " + err.text());

  std::error_code ec;
  std::filesystem::path dir = cabinet.parent_path();
  if (dir.empty()) dir = ".";
  if (!std::filesystem::is_directory(dir, ec)) return Fail(ERROR_PATH_NOT_FOUND, message, "no folder " + dir.string());
  std::string tmpl = (dir / ("." + cabinet.filename().string() + ".XXXXXX")).string();
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return Fail(zv::Win32ErrorFromErrno(errno), message, "cannot write in " + dir.string());
  ::close(fd);
  bool ok = false;
  {
    GPtr<GFile> out(G().file_new_for_path(tmpl.c_str()));
    GPtr<GFileOutputStream> stream(
        G().file_replace(out.get(), nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, &err.e));
    if (stream) {
      ok = G().cabinet_write_simple(cab.get(), &stream->parent_instance, nullptr, nullptr, nullptr, &err.e) &&
           G().output_stream_close(&stream->parent_instance, nullptr, &err.e);
    }
  }
  if (ok) {
    int sync = ::open(tmpl.c_str(), O_RDONLY | O_CLOEXEC);
    if (sync >= 0) {
      ok = fsync(sync) == 0;
      ::close(sync);
    }
  }
  if (!ok || std::rename(tmpl.c_str(), cabinet.c_str()) != 0) {
    ::unlink(tmpl.c_str());
    return Fail(ERROR_WRITE_FAULT, message, "cannot write cabinet " + cabinet.string() + ": " + err.text());
  }
  return true;
}

}  // namespace zv::cab

// ---- the setup-API form ------------------------------------------------------

BOOL SetupIterateCabinetW(PCWSTR CabinetFile, DWORD Reserved, PSP_FILE_CALLBACK_W MsgHandler, PVOID Context) {
  if (!CabinetFile || !MsgHandler || Reserved != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string cabText(CabinetFile);
  std::filesystem::path cab = zv::MapPath(std::u16string_view(cabText));
  if (cab.empty()) {
    SetLastError(ERROR_BAD_PATHNAME);
    return FALSE;
  }
  {
    std::vector<zv::cab::Entry> probe;
    // Open once up front so that a missing or damaged cabinet fails before
    // any notification, as the caller expects.
    if (!zv::cab::List(cab, &probe)) return FALSE;
  }
  // Folder and file name as the caller wrote them.
  size_t cut = cabText.find_last_of(u"\\/");
  std::u16string cabFolder = cut == std::u16string::npos ? std::u16string() : cabText.substr(0, cut + 1);
  std::u16string cabName = cut == std::u16string::npos ? cabText : cabText.substr(cut + 1);
  std::u16string empty;
  CABINET_INFO_W info{cabFolder.c_str(), cabName.c_str(), empty.c_str(), 0, 0};
  MsgHandler(Context, SPFILENOTIFY_CABINETINFO, reinterpret_cast<UINT_PTR>(&info), 0);

  DWORD calloutError = NO_ERROR;
  std::u16string lastTarget;
  bool ok = zv::cab::Iterate(
      cab,
      [&](const zv::cab::Entry& e, std::filesystem::path* target) -> UINT {
        FILE_IN_CABINET_INFO_W fi{};
        fi.NameInCabinet = e.name.c_str();
        fi.FileSize = e.size;
        fi.DosDate = e.dosDate;
        fi.DosTime = e.dosTime;
        fi.DosAttribs = e.attributes;
        SetLastError(NO_ERROR);
        UINT op = MsgHandler(Context, SPFILENOTIFY_FILEINCABINET, reinterpret_cast<UINT_PTR>(&fi),
                             reinterpret_cast<UINT_PTR>(CabinetFile));
        if (op == FILEOP_ABORT) {
          calloutError = GetLastError() ? GetLastError() : ERROR_CANCELLED;
          return FILEOP_ABORT;
        }
        if (op != FILEOP_DOIT) return FILEOP_SKIP;
        fi.FullTargetName[MAX_PATH - 1] = 0;
        lastTarget = fi.FullTargetName;
        *target = lastTarget.empty() ? std::filesystem::path() : zv::MapPath(std::u16string_view(lastTarget));
        return FILEOP_DOIT;
      },
      [&](const zv::cab::Entry& e, const std::filesystem::path&, DWORD error) -> DWORD {
        FILEPATHS_W paths{lastTarget.c_str(), e.name.c_str(), error, 0};
        UINT answer = MsgHandler(Context, SPFILENOTIFY_FILEEXTRACTED, reinterpret_cast<UINT_PTR>(&paths), 0);
        if (answer != NO_ERROR) calloutError = answer;
        return answer;
      });
  if (!ok) {
    if (calloutError != NO_ERROR) SetLastError(calloutError);
    return FALSE;
  }
  SetLastError(NO_ERROR);
  return TRUE;
}
