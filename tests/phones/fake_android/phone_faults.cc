/*
 * Splits one --fault value at its first equals sign and records it in PhoneFaults; repeated calls
 * add up on the same object.
 */
#include "phone_faults.h"

namespace fake_android {

namespace {

// Digits only, checked first because std::stoull would also take signs, leading spaces and
// trailing text.
std::optional<uint64_t> number(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoull(text);
}

}  // namespace

bool add_fault(PhoneFaults& faults, const std::string& text) {
  const size_t equals = text.find('=');
  const std::string name = text.substr(0, equals);
  const std::string value = equals == std::string::npos ? "" : text.substr(equals + 1);
  // The assignment sets the flag and returns true in one step. With an unexpected value, as in
  // busy=1, no branch matches and the final return gives false.
  if (name == "busy" && value.empty()) return faults.busy = true;
  if (name == "locked") {
    if (value.empty()) return faults.locked = true;
    const std::optional<uint64_t> sessions = number(value);
    if (!sessions || *sessions == 0) return false;
    faults.locked_sessions = static_cast<int>(*sessions);
    return faults.locked = true;
  }
  if (name == "charging" && value.empty()) return faults.charging = true;
  if (name == "unlisted" && value.empty()) return faults.unlisted = true;
  if (name == "no-partial") {
    if (value.empty()) return faults.no_partial64 = true;
    if (value == "all") return faults.no_partial64 = faults.no_partial = true;
    return false;
  }
  if (name == "stall") {
    // A bare stall becomes 0, before any file data; a malformed number leaves the field empty and
    // is reported as false.
    faults.stall_at = value.empty() ? std::optional<uint64_t>(0) : number(value);
    return faults.stall_at.has_value();
  }
  if (name == "unplug-at") return (faults.unplug_at = number(value)).has_value();
  if (name == "slow") {
    // "slow=1000000" or "slow=1000000/s"
    const std::string rate = value.size() > 2 && value.substr(value.size() - 2) == "/s" ? value.substr(0, value.size() - 2) : value;
    faults.bytes_per_second = number(rate);
    return faults.bytes_per_second.has_value() && *faults.bytes_per_second > 0;
  }
  return false;
}

}  // namespace fake_android
