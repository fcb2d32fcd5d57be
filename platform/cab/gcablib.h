// The cabinet library (libgcab) and the GLib/GIO functions it is used with,
// opened on the first cabinet call rather than bound when a program starts:
// a process that links the cabinet layer mostly never reads or writes a
// cabinet (a print does not), and binding libgcab with GIO, GObject, GLib
// and their own libraries cost every start thousands of symbol lookups.
#pragma once

#include <libgcab.h>

#include <string>

namespace zv::cab {

// The libraries' functions the cabinet layer calls.
struct GcabLibrary {
    // libgcab
    decltype(&gcab_cabinet_new) cabinet_new = nullptr;
    decltype(&gcab_cabinet_load) cabinet_load = nullptr;
    decltype(&gcab_cabinet_get_folders) cabinet_get_folders = nullptr;
    decltype(&gcab_cabinet_extract) cabinet_extract = nullptr;
    decltype(&gcab_cabinet_add_folder) cabinet_add_folder = nullptr;
    decltype(&gcab_cabinet_write_simple) cabinet_write_simple = nullptr;
    decltype(&gcab_folder_new) folder_new = nullptr;
    decltype(&gcab_folder_get_files) folder_get_files = nullptr;
    decltype(&gcab_folder_add_file) folder_add_file = nullptr;
    decltype(&gcab_file_new_with_file) file_new_with_file = nullptr;
    decltype(&gcab_file_get_name) file_get_name = nullptr;
    decltype(&gcab_file_get_attributes) file_get_attributes = nullptr;
    decltype(&gcab_file_get_size) file_get_size = nullptr;
    decltype(&gcab_file_get_date_time) file_get_date_time = nullptr;
    decltype(&gcab_file_get_bytes) file_get_bytes = nullptr;
    decltype(&gcab_file_set_bytes) file_set_bytes = nullptr;
    decltype(&gcab_file_set_extract_name) file_set_extract_name = nullptr;
    // GObject and GLib
    decltype(&g_object_unref) object_unref = nullptr;
    decltype(&g_error_free) error_free = nullptr;
    decltype(&g_slist_free) slist_free = nullptr;
    decltype(&g_bytes_new) bytes_new = nullptr;
    decltype(&g_bytes_ref) bytes_ref = nullptr;
    decltype(&g_bytes_unref) bytes_unref = nullptr;
    decltype(&g_bytes_get_data) bytes_get_data = nullptr;
    decltype(&g_date_time_get_year) date_time_get_year = nullptr;
    decltype(&g_date_time_get_month) date_time_get_month = nullptr;
    decltype(&g_date_time_get_day_of_month) date_time_get_day_of_month = nullptr;
    decltype(&g_date_time_get_hour) date_time_get_hour = nullptr;
    decltype(&g_date_time_get_minute) date_time_get_minute = nullptr;
    decltype(&g_date_time_get_second) date_time_get_second = nullptr;
    decltype(&g_date_time_unref) date_time_unref = nullptr;
    // GIO
    decltype(&g_file_new_for_path) file_new_for_path = nullptr;
    decltype(&g_file_read) file_read = nullptr;
    decltype(&g_file_replace) file_replace = nullptr;
    decltype(&g_output_stream_close) output_stream_close = nullptr;
};

// Opens the shared libraries `gio` (GIO, which brings GObject and GLib) and
// `gcab` and takes their functions; false with the reason in `why` (the
// loader's words, or the first function one lacks). The libraries stay
// loaded.
bool OpenGcabLibrary(const char* gio, const char* gcab, GcabLibrary& out, std::string& why);

// The libraries of this build (ZV_GIO_SONAME, ZV_GCAB_SONAME), opened once
// for the process on the first call; null when they cannot be loaded, with
// ERROR_MOD_NOT_FOUND as the thread's last error.
const GcabLibrary* Gcab();
// Why the last Gcab() gave null ("" when it loaded).
std::string GcabLoadError();

}  // namespace zv::cab
