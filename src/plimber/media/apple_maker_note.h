// Apple's content identifier in a photo's Exif block: the string tag 0x0011 of the maker note
// that iPhones write ("Apple iOS\0", a version, the byte order, then an IFD whose value offsets
// count from the maker note's start). A Live Photo's still and clip carry the same identifier.
// exiv2 0.27 hands the maker note over as undecoded bytes, so it is read here. Every offset and
// count is checked against the block: damaged or hostile data gives nothing, never a read
// outside it. Pure function of its input.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plimber {

// `tiff`: an Exif block from its TIFF header on ("II*\0" / "MM\0*").
std::optional<std::string> apple_content_identifier(std::string_view tiff);

}  // namespace plimber
