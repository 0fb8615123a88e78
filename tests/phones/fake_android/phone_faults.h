// What can go wrong with the emulated phone, as `--fault` options name it:
//   busy            the interface is held by another program (claiming it fails with EBUSY)
//   locked          the phone shows no storage (the screen is locked)
//   locked=N        ... in the first N sessions only, then it is unlocked
//   charging        the phone is plugged in "charging only": no MTP or PTP interface at all
//   unplug-at=N     the cable is pulled after N bytes of file data (ENODEV from then on)
//   stall[=N]       after N bytes of file data (0 when not given) the phone never answers again
//   slow=B          file data flows at B bytes per second
//   no-partial      no GetPartialObject64 (GetPartialObject is still offered)
//   no-partial=all  neither GetPartialObject64 nor GetPartialObject
//   unlisted        a product id that libmtp's and libgphoto2's device lists do not name: the
//                   clients find the phone only by its interface (in PTP mode libmtp then skips it)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fake_android {

struct PhoneFaults {
  bool busy = false;
  bool locked = false;
  int locked_sessions = 0;  // with locked: unlocked after this many sessions (0: never)
  bool charging = false;
  std::optional<uint64_t> unplug_at;
  std::optional<uint64_t> stall_at;
  std::optional<uint64_t> bytes_per_second;
  bool no_partial64 = false;
  bool no_partial = false;
  bool unlisted = false;
};

// Adds one `--fault` value; false when it is not one of the above.
bool add_fault(PhoneFaults& faults, const std::string& text);

}  // namespace fake_android
