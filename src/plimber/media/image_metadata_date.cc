#include "plimber/media/image_metadata_date.h"

#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>
#include <mutex>
#include <string>

#include "plimber/media/heif_metadata.h"
#include "plimber/media/jpeg_exif.h"
#include "plimber/media/media_file.h"
#include "plimber/media/metadata_time.h"

namespace plimber {

namespace {

// The XMP toolkit inside exiv2 is not thread-safe on its own; it takes this lock around its work.
std::mutex xmp_mutex;

void xmp_lock(void* data, bool lock) {
  auto* mutex = static_cast<std::mutex*>(data);
  if (lock) {
    mutex->lock();
  } else {
    mutex->unlock();
  }
}

void initialise_exiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    // Without BMFF support exiv2 reads nothing from HEIC.
    Exiv2::enableBMFF(true);
    Exiv2::XmpParser::initialize(xmp_lock, &xmp_mutex);
  });
}

// The containers of the photo extensions, by content. Anything else exiv2 recognises (its own
// QuickTime, RIFF and Matroska readers among them) is not read: they can hang on damaged files.
// Camera raw files are TIFF containers (NEF, ARW, PEF, SRW and most others are read as TIFF) or
// one of exiv2's own raw types; CR3 and AVIF are BMFF.
bool photo_type(int type) {
  switch (type) {
    case Exiv2::ImageType::jpeg:
    case Exiv2::ImageType::png:
    case Exiv2::ImageType::tiff:
    case Exiv2::ImageType::bmff:
    case Exiv2::ImageType::webp:
    case Exiv2::ImageType::cr2:
    case Exiv2::ImageType::crw:
    case Exiv2::ImageType::mrw:
    case Exiv2::ImageType::orf:
    case Exiv2::ImageType::raf:
    case Exiv2::ImageType::rw2:
    case Exiv2::ImageType::gif:
    case Exiv2::ImageType::bmp:
      return true;
    default:
      return false;
  }
}

template <typename Data, typename Key>
std::optional<LocalTime> reading_of(Data& data, const Key& key) {
  auto it = data.findKey(key);
  if (it == data.end()) return std::nullopt;
  return metadata_clock_reading(it->toString());
}

// The XMP dates in their order; photoshop:DateCreated may name a day alone.
std::optional<CaptureDate> first_xmp_date(Exiv2::XmpData& xmp) {
  if (xmp.empty()) return std::nullopt;
  if (auto t = reading_of(xmp, Exiv2::XmpKey("Xmp.exif.DateTimeOriginal"))) {
    return CaptureDate{*t, "xmp_datetime_original"};
  }
  for (const auto& [key, label] : {std::pair{"Xmp.xmp.CreateDate", "xmp_create_date"},
                                   std::pair{"Xmp.photoshop.DateCreated", "photoshop_date_created"}}) {
    auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it == xmp.end()) continue;
    if (auto t = xmp_date_reading(it->toString())) return CaptureDate{*t, label};
  }
  return std::nullopt;
}

std::optional<CaptureDate> first_date(Exiv2::ExifData& exif, Exiv2::XmpData& xmp) {
  if (!exif.empty()) {
    if (auto t = reading_of(exif, Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"))) {
      return CaptureDate{*t, "exif_datetime_original"};
    }
    if (auto t = reading_of(exif, Exiv2::ExifKey("Exif.Photo.DateTimeDigitized"))) {
      return CaptureDate{*t, "exif_create_date"};
    }
  }
  return first_xmp_date(xmp);
}

// EXIF DateTimeOriginal or DateTimeDigitized of an Exif block (TIFF data), decoded by exiv2.
std::optional<CaptureDate> exif_block_date(const std::string& block) {
  try {
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(block.data()),
                              static_cast<uint32_t>(block.size()));
    Exiv2::XmpData none;
    return first_date(exif, none);
  } catch (...) {
    return std::nullopt;
  }
}

// The metadata items of a HEIC/HEIF file as libheif finds them, decoded by exiv2.
std::optional<CaptureDate> heif_items_date(const std::filesystem::path& path) {
  HeifMetadata items = heif_metadata(path);
  Exiv2::ExifData exif;
  Exiv2::XmpData xmp;
  try {
    if (!items.exif.empty()) {
      Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(items.exif.data()),
                                static_cast<uint32_t>(items.exif.size()));
    }
  } catch (...) {
    exif.clear();
  }
  try {
    if (!items.xmp.empty()) Exiv2::XmpParser::decode(xmp, items.xmp);
  } catch (...) {
    xmp.clear();
  }
  try {
    return first_date(exif, xmp);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<CaptureDate> xmp_packet_date(const std::string& packet) {
  initialise_exiv2();
  try {
    Exiv2::XmpData xmp;
    if (Exiv2::XmpParser::decode(xmp, packet) != 0) return std::nullopt;
    return first_xmp_date(xmp);
  } catch (...) {
    return std::nullopt;
  }
}

// exiv2 0.27 hands out std::auto_ptr handles.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::optional<CaptureDate> image_metadata_date(const std::filesystem::path& path) {
  initialise_exiv2();
  if (is_jpeg_path(path)) {
    // The EXIF dates come first in the order: a JPEG that has one needs no XMP parse.
    if (auto block = jpeg_exif_block(path)) {
      if (auto date = exif_block_date(*block)) return date;
    }
  }
  bool heif_named = is_heic_path(path);
  try {
    // FileIo directly: a name such as "-" or "http://..." must stay a file name.
    Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(path.string()));
    auto image = Exiv2::ImageFactory::open(io);
    if (image.get() != nullptr && photo_type(image->imageType())) {
      image->readMetadata();
      Exiv2::ExifData& exif = image->exifData();
      Exiv2::XmpData& xmp = image->xmpData();
      const bool bmff = image->imageType() == Exiv2::ImageType::bmff;
      if (!exif.empty() || !xmp.empty() || !bmff) return first_date(exif, xmp);
      heif_named = true;
    }
  } catch (...) {
    // exiv2 throws its own errors, std::bad_alloc and others on damaged files: no date then,
    // unless libheif can still find the items of a HEIC.
  }
  if (!heif_named) return std::nullopt;
  return heif_items_date(path);
}
#pragma GCC diagnostic pop

}  // namespace plimber
