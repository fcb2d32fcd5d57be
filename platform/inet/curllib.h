// The web library (libcurl), opened when the web is first used rather than
// bound when a program starts: most commands of a process that links the web
// access never send a request, and binding libcurl with its TLS, crypto and
// directory libraries cost every start thousands of symbol lookups.
#pragma once

#include <curl/curl.h>

#include <string>

namespace zv::inet {

// The library's functions the web access calls.
struct CurlLibrary {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_free) release = nullptr;  // curl_free
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// Opens the shared library `soname` and takes its functions; false with the
// reason in `why` (the loader's words, or the first function it lacks).
// The library stays loaded.
bool OpenCurlLibrary(const char* soname, CurlLibrary& out, std::string& why);

// The web library of this build (ZV_CURL_SONAME), opened and initialised
// once for the process on the first call; null when it cannot be loaded,
// with ERROR_MOD_NOT_FOUND as the thread's last error.
const CurlLibrary* Curl();
// Why the last Curl() gave null ("" when it loaded).
std::string CurlLoadError();

}  // namespace zv::inet
