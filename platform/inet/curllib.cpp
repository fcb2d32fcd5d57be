/*
 * Resolves libcurl's functions at run time into a table of pointers that callers use in place of
 * linked symbols. OpenCurlLibrary does the loading and lookup; Once runs it a single time for the
 * process and keeps the result. Curl and CurlLoadError both go through Once, so whichever is
 * called first triggers the load.
 */
#include "platform/inet/curllib.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/base/types.h"

namespace zv::inet {

namespace {

template <class F>
bool Take(void* lib, const char* name, F& fn, std::string& why) {
    fn = reinterpret_cast<F>(dlsym(lib, name));
    // The first missing name is kept; later misses do not overwrite it.
    if (!fn && why.empty()) why = std::string("the web library has no ") + name;
    return fn != nullptr;
}

struct Loaded {
    CurlLibrary lib;
    bool ok = false;
    std::string why;
};

Loaded& Once() {
    static Loaded loaded;
    static std::once_flag once;
    // Other threads wait here until loading and global_init are done. A failed load is kept as
    // well and not tried again.
    std::call_once(once, [] {
        loaded.ok = OpenCurlLibrary(ZV_CURL_SONAME, loaded.lib, loaded.why);
        if (loaded.ok) loaded.lib.global_init(CURL_GLOBAL_DEFAULT);
    });
    return loaded;
}

}  // namespace

bool OpenCurlLibrary(const char* soname, CurlLibrary& out, std::string& why) {
    out = CurlLibrary();
    why.clear();
    void* lib = soname ? dlopen(soname, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!lib) {
        const char* e = soname ? dlerror() : nullptr;
        why = std::string("the web library ") + (soname ? soname : "(none)") + " could not be loaded" +
              (e ? std::string(": ") + e : std::string());
        return false;
    }
    CurlLibrary c;
    bool ok = Take(lib, "curl_global_init", c.global_init, why);
    // The lookup stands left of "&& ok" so that it still runs after an earlier miss.
    ok = Take(lib, "curl_free", c.release, why) && ok;
    ok = Take(lib, "curl_url", c.url, why) && ok;
    ok = Take(lib, "curl_url_set", c.url_set, why) && ok;
    ok = Take(lib, "curl_url_get", c.url_get, why) && ok;
    ok = Take(lib, "curl_url_cleanup", c.url_cleanup, why) && ok;
    ok = Take(lib, "curl_easy_init", c.easy_init, why) && ok;
    ok = Take(lib, "curl_easy_setopt", c.easy_setopt, why) && ok;
    ok = Take(lib, "curl_easy_perform", c.easy_perform, why) && ok;
    ok = Take(lib, "curl_easy_cleanup", c.easy_cleanup, why) && ok;
    ok = Take(lib, "curl_slist_append", c.slist_append, why) && ok;
    ok = Take(lib, "curl_slist_free_all", c.slist_free_all, why) && ok;
    if (!ok) {
        why += std::string(" (") + soname + ")";
        dlclose(lib);
        return false;
    }
    // Assigned only when the table is complete; after a failure the caller holds the null pointers
    // set at the top.
    out = c;
    return true;
}

const CurlLibrary* Curl() {
    Loaded& l = Once();
    if (!l.ok) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return &l.lib;
}

std::string CurlLoadError() { return Once().why; }

}  // namespace zv::inet
