// libavformat and libavutil, opened on first use instead of linked: together with the codecs,
// TLS, network and display libraries they pull in they take tens of milliseconds to load, which
// every backend run would pay before main, although only reading a video's date needs them.
// The functions are typed from libav's own headers, and the files opened are those the headers
// belong to (libavformat.so.59 and libavutil.so.57 for FFmpeg 5.1). Without them a video simply
// has no embedded date. Thread-safe.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <optional>

namespace plimber {

// The functions the backend calls, named as in libav.
struct Libav {
  decltype(&::av_log_set_level) av_log_set_level;
  decltype(&::av_max_alloc) av_max_alloc;
  decltype(&::av_dict_set) av_dict_set;
  decltype(&::av_dict_get) av_dict_get;
  decltype(&::av_dict_free) av_dict_free;
  decltype(&::av_find_input_format) av_find_input_format;
  decltype(&::avformat_open_input) avformat_open_input;
  decltype(&::avformat_close_input) avformat_close_input;
};

// The functions from the libraries of these file names, or nothing when either cannot be opened
// or lacks one of the functions.
std::optional<Libav> open_libav(const char* avformat_file, const char* avutil_file);

// The process's libav, opened once from the build's file names; nullptr when it is not there.
// Waits for a load start_loading_libav began.
const Libav* libav();

// Begins libav() on a background thread and returns at once, so that a run about to read videos
// finds libav loaded when the first one comes. Later calls do nothing. The program's end waits
// for a load still running.
void start_loading_libav();

}  // namespace plimber
