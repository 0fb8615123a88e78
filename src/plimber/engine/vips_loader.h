// libvips, opened on first use instead of linked: with the image, text, vector and scientific
// libraries it pulls in it takes tens of milliseconds to load, which every backend run would pay
// before main, although only the HEIC to JPEG conversion needs it. Its C API is used, with the
// functions typed from libvips' own headers, and the file opened is the one the headers belong
// to (libvips.so.42 for libvips 8.14). Without it a conversion fails as a damaged file's does.
// Thread-safe.
#pragma once

#include <vips/vips.h>

#include <optional>

namespace plimber {

// The functions the backend calls, named as in libvips and GLib. The variadic ones take their
// options as name, value pairs ended by nullptr.
struct Vips {
  decltype(&::vips_version) vips_version;
  decltype(&::vips_init) vips_init;
  decltype(&::vips_cache_set_max) vips_cache_set_max;
  decltype(&::vips_error_clear) vips_error_clear;
  decltype(&::vips_heifload) vips_heifload;
  decltype(&::vips_autorot) vips_autorot;
  decltype(&::vips_jpegsave_buffer) vips_jpegsave_buffer;
  decltype(&::g_object_unref) g_object_unref;
  decltype(&::g_free) g_free;
};

// The functions from the library of this file name (GLib's taken from the libraries it pulls
// in), or nothing when it cannot be opened or lacks one of them. Nothing is initialised.
std::optional<Vips> open_vips(const char* file_name);

// The process's libvips, opened once from the build's file name and initialised (vips_init,
// after VIPS_INIT's check that the library has the headers' ABI); nullptr when it is not there
// or does not start.
const Vips* vips();

}  // namespace plimber
