#include "plimber/media/image_metadata_date.h"

#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>
#include <mutex>
#include <string>

#include "plimber/media/heif_metadata.h"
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
bool photo_type(int type) {
  return type == Exiv2::ImageType::jpeg || type == Exiv2::ImageType::png || type == Exiv2::ImageType::tiff ||
         type == Exiv2::ImageType::bmff || type == Exiv2::ImageType::webp;
}

template <typename Data, typename Key>
std::optional<LocalTime> reading_of(Data& data, const Key& key) {
  auto it = data.findKey(key);
  if (it == data.end()) return std::nullopt;
  return metadata_clock_reading(it->toString());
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
  if (!xmp.empty()) {
    if (auto t = reading_of(xmp, Exiv2::XmpKey("Xmp.exif.DateTimeOriginal"))) {
      return CaptureDate{*t, "xmp_datetime_original"};
    }
  }
  return std::nullopt;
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

// exiv2 0.27 hands out std::auto_ptr handles.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::optional<CaptureDate> image_metadata_date(const std::filesystem::path& path) {
  initialise_exiv2();
  const std::string extension = extension_of(path);
  bool heif_named = extension == ".heic" || extension == ".heif";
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
