// Who holds a phone that cannot be claimed: the program with the phone's USB device node open,
// found through /proc/<pid>/fd (only this user's programs are visible without root, which is
// where the desktop's file manager runs), and the busy failure that names it and says how to
// let the phone go. Used by the MTP and the PTP helper when claiming the interface fails.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "device_source.h"

namespace device_import {

// The command name (/proc/<pid>/comm) of a process other than this one holding `device_node`.
std::optional<std::string> usb_device_holder(const std::filesystem::path& device_node,
                                             const std::filesystem::path& proc = "/proc");

// How the family knows the program: gvfsd-mtp and gvfsd-gphoto2 are GNOME's «Файлы», kiod and
// kio workers KDE's Dolphin; anything else by its own name.
std::string file_manager_name(const std::optional<std::string>& program);

// The phone-wide busy failure naming the holder, with the MTP permission markers in the detail
// (the backend then waits a few seconds and tries once more, time to close the window).
DeviceError phone_held_by_another_program(const std::filesystem::path& device_node, const std::string& detail,
                                          const std::filesystem::path& proc = "/proc");

}  // namespace device_import
