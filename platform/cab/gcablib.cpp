/*
 * Opens GIO and then libgcab at run time and fills a table of function pointers, so that callers
 * reach both libraries through that table. The table is handed out only when every lookup
 * succeeded; otherwise the caller gets a reason in words. One process-wide result, made under a
 * once flag, holds the table, the outcome and the reason. A failed opening is kept just like a
 * good one, so later calls do not try again.
 */
#include "platform/cab/gcablib.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/base/types.h"

namespace zv::cab {

namespace {

// F is deduced from the table's field, so the cast gives the type the library's header declares.
// The reason is written only while `why` is empty: with libm.so.6 as `gcab`, gcab_cabinet_new is
// named and the later misses leave that text alone.
template <class F>
bool Take(void* lib, const char* soname, const char* name, F& fn, std::string& why) {
    fn = reinterpret_cast<F>(dlsym(lib, name));
    if (!fn && why.empty()) why = std::string("the cabinet library has no ") + name + " (" + soname + ")";
    return fn != nullptr;
}

void* Load(const char* soname, std::string& why) {
    void* lib = soname ? dlopen(soname, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!lib) {
        // dlerror() describes the latest failure and clears it, so it is read once, straight after
        // dlopen. A null soname never reached dlopen and has no loader text.
        const char* e = soname ? dlerror() : nullptr;
        why = std::string("the cabinet library ") + (soname ? soname : "(none)") + " could not be loaded" +
              (e ? std::string(": ") + e : std::string());
    }
    return lib;
}

// Written only inside the call_once of OpenOnce() and just read afterwards, so readers need no
// lock.
struct OpenedLibraries {
    GcabLibrary lib;
    bool ok = false;
    std::string why;
};

OpenedLibraries& OpenOnce() {
    static OpenedLibraries loaded;
    static std::once_flag once;
    // Threads arriving during the first opening wait here until it has finished, so none sees a
    // half-filled table.
    std::call_once(once, [] { loaded.ok = OpenGcabLibrary(ZV_GIO_SONAME, ZV_GCAB_SONAME, loaded.lib, loaded.why); });
    return loaded;
}

}  // namespace

bool OpenGcabLibrary(const char* gio, const char* gcab, GcabLibrary& out, std::string& why) {
    // Clears what an earlier call left, so after a failure every pointer in `out` is null.
    out = GcabLibrary();
    why.clear();
    void* g = Load(gio, why);
    if (!g) return false;
    void* c = Load(gcab, why);
    if (!c) {
        dlclose(g);
        return false;
    }
    GcabLibrary l;
    // The GLib and GObject functions are found through GIO, which needs them.
    bool ok = Take(c, gcab, "gcab_cabinet_new", l.cabinet_new, why);
    // Take() stands left of && so that it runs even after an earlier miss; one miss keeps `ok`
    // false to the end.
    ok = Take(c, gcab, "gcab_cabinet_load", l.cabinet_load, why) && ok;
    ok = Take(c, gcab, "gcab_cabinet_get_folders", l.cabinet_get_folders, why) && ok;
    ok = Take(c, gcab, "gcab_cabinet_extract", l.cabinet_extract, why) && ok;
    ok = Take(c, gcab, "gcab_cabinet_add_folder", l.cabinet_add_folder, why) && ok;
    ok = Take(c, gcab, "gcab_cabinet_write_simple", l.cabinet_write_simple, why) && ok;
    ok = Take(c, gcab, "gcab_folder_new", l.folder_new, why) && ok;
    ok = Take(c, gcab, "gcab_folder_get_files", l.folder_get_files, why) && ok;
    ok = Take(c, gcab, "gcab_folder_add_file", l.folder_add_file, why) && ok;
    ok = Take(c, gcab, "gcab_file_new_with_file", l.file_new_with_file, why) && ok;
    ok = Take(c, gcab, "gcab_file_get_name", l.file_get_name, why) && ok;
    ok = Take(c, gcab, "gcab_file_get_attributes", l.file_get_attributes, why) && ok;
    ok = Take(c, gcab, "gcab_file_get_size", l.file_get_size, why) && ok;
    ok = Take(c, gcab, "gcab_file_get_date_time", l.file_get_date_time, why) && ok;
    ok = Take(c, gcab, "gcab_file_get_bytes", l.file_get_bytes, why) && ok;
    ok = Take(c, gcab, "gcab_file_set_bytes", l.file_set_bytes, why) && ok;
    ok = Take(c, gcab, "gcab_file_set_extract_name", l.file_set_extract_name, why) && ok;
    ok = Take(g, gio, "g_object_unref", l.object_unref, why) && ok;
    ok = Take(g, gio, "g_error_free", l.error_free, why) && ok;
    ok = Take(g, gio, "g_slist_free", l.slist_free, why) && ok;
    ok = Take(g, gio, "g_bytes_new", l.bytes_new, why) && ok;
    ok = Take(g, gio, "g_bytes_ref", l.bytes_ref, why) && ok;
    ok = Take(g, gio, "g_bytes_unref", l.bytes_unref, why) && ok;
    ok = Take(g, gio, "g_bytes_get_data", l.bytes_get_data, why) && ok;
    ok = Take(g, gio, "g_date_time_get_year", l.date_time_get_year, why) && ok;
    ok = Take(g, gio, "g_date_time_get_month", l.date_time_get_month, why) && ok;
    ok = Take(g, gio, "g_date_time_get_day_of_month", l.date_time_get_day_of_month, why) && ok;
    ok = Take(g, gio, "g_date_time_get_hour", l.date_time_get_hour, why) && ok;
    ok = Take(g, gio, "g_date_time_get_minute", l.date_time_get_minute, why) && ok;
    ok = Take(g, gio, "g_date_time_get_second", l.date_time_get_second, why) && ok;
    ok = Take(g, gio, "g_date_time_unref", l.date_time_unref, why) && ok;
    ok = Take(g, gio, "g_file_new_for_path", l.file_new_for_path, why) && ok;
    ok = Take(g, gio, "g_file_read", l.file_read, why) && ok;
    ok = Take(g, gio, "g_file_replace", l.file_replace, why) && ok;
    ok = Take(g, gio, "g_output_stream_close", l.output_stream_close, why) && ok;
    if (!ok) {
        dlclose(c);
        dlclose(g);
        return false;
    }
    // Both handles stay open on purpose: closing them could unmap the code these pointers lead to.
    out = l;
    return true;
}

const GcabLibrary* Gcab() {
    OpenedLibraries& l = OpenOnce();
    if (!l.ok) {
        // Set on each call, not just the first, because the last error belongs to the calling
        // thread.
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return &l.lib;
}

// Opens the libraries itself if nothing has done so yet.
std::string GcabLoadError() { return OpenOnce().why; }

}  // namespace zv::cab
