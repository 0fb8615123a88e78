// What a phone held, read from its helper's output: every "LISTED: <size> <mtime|-> <state>
// <path>" line is one file of the phone, and the later DOWNLOADED, SKIPPED_EXISTING,
// SKIPPED_IMPORTED and "ERROR: <path>: <message>" lines say what the download did with it. The
// listing lines are for the journal (source_listings.h), not for the user: they are kept out of
// the progress lines and of the output shown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plimber/store/source_listings.h"

namespace plimber {

inline constexpr std::string_view kListedPrefix = "LISTED: ";
// "LISTED_DEVICE: <identity>" names the phone of the LISTED lines after it.
inline constexpr std::string_view kListedDevicePrefix = "LISTED_DEVICE: ";

// The files in listing order, each with its outcome; empty when the helper listed nothing.
std::vector<ListedSourceFile> device_listing(std::string_view output);

// Whether a line is one of the listing's (LISTED or LISTED_DEVICE), never shown to the user.
bool is_listing_line(std::string_view line);

// The output without its listing lines.
std::string without_listing_lines(std::string_view output);

}  // namespace plimber
