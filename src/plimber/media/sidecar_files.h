// The sidecar files beside the media of one walk: XMP sidecars ("NAME.EXT.xmp", "NAME.xmp") and
// Google Takeout's JSON ("NAME.EXT.json", "NAME.EXT.supplemental-metadata.json", their "(1)"
// forms for "NAME(1).EXT", and both cut as Takeout cuts them: the part before "(1)" and ".json"
// to its first 46 bytes). Built from the
// names the walk already listed, so finding a media file's sidecars costs no system call. Names are
// compared in ASCII lower case. Filled on one thread, then read from any number at once.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plimber {

// A Takeout JSON file that may belong to a media file. A cut name may also belong to another file
// whose name starts alike: the reader checks its "title" then.
struct TakeoutCandidate {
  std::string path;
  bool name_was_cut = false;
  std::string original_name;  // the media file's name as Takeout knew it ("IMG_1.JPG" for "IMG_1(1).JPG")
};

class SidecarFiles {
 public:
  // One listed file, as its folder + "/" + name; only .xmp and .json names are kept.
  void add(std::string_view path);

  // The XMP sidecars of a media file that exist, in the order they are read: "NAME.EXT.xmp" first.
  std::vector<std::string> xmp_sidecars(std::string_view media_path) const;

  // The Takeout JSON files that may describe a media file, best first.
  std::vector<TakeoutCandidate> takeout_sidecars(std::string_view media_path) const;

  bool empty() const { return folders_.empty(); }

 private:
  struct Folder {
    std::unordered_map<std::string, std::string> xmp;   // lower-case name -> name
    std::unordered_map<std::string, std::string> json;  // lower-case name without ".json" -> name
  };
  std::unordered_map<std::string, Folder> folders_;
};

// True for the extensions of the sidecars above (".xmp", ".json", any case).
bool is_sidecar_name(std::string_view name);

}  // namespace plimber
