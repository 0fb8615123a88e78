/*
 * Finds the process that has a phone's USB node open and words the error shown to the user.
 * usb_device_holder() goes through the open descriptors of each process and stops at the first
 * match. phone_held_by_another_program() passes that name to file_manager_name(), which falls back
 * to file managers in general when there is none.
 */
#include "usb_device_holder.h"

#include <unistd.h>

#include <fstream>

#include "plimber/common/text.h"

namespace device_import {

namespace fs = std::filesystem;

std::optional<std::string> usb_device_holder(const fs::path& device_node, const fs::path& proc) {
  std::error_code ec;
  const std::string self = std::to_string(::getpid());
  for (const fs::directory_entry& process : fs::directory_iterator(proc, ec)) {
    const std::string pid = process.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
    std::error_code fd_ec;
    // The fd folder of an ended process or of another user's cannot be opened; with the error code
    // the loop then simply has no passes.
    for (const fs::directory_entry& fd : fs::directory_iterator(process.path() / "fd", fd_ec)) {
      std::error_code link_ec;
      // Compares the link's text as it stands, so `device_node` must be written just as the link
      // has it. A link that cannot be read gives an empty path.
      if (fs::read_symlink(fd.path(), link_ec) != device_node) continue;
      std::ifstream comm(process.path() / "comm");
      std::string name;
      std::getline(comm, name);
      // An unreadable comm gives an empty name, which file_manager_name() treats like no holder.
      return plimber::trim(name);
    }
  }
  return std::nullopt;
}

std::string file_manager_name(const std::optional<std::string>& program) {
  if (!program || program->empty()) {
    return "файловый менеджер (в GNOME это «Файлы» через службу gvfs, в KDE — Dolphin)";
  }
  // rfind(x, 0) == 0 tests for a prefix. Linux cuts command names to 15 characters, so
  // gvfs-mtp-volume-monitor arrives as gvfs-mtp-volume and still matches.
  if (program->rfind("gvfsd-mtp", 0) == 0 || program->rfind("gvfsd-gphoto2", 0) == 0 ||
      program->rfind("gvfs-", 0) == 0) {
    return "файловый менеджер GNOME «Файлы» (служба " + *program + ")";
  }
  if (program->rfind("kiod", 0) == 0 || program->find("kio") != std::string::npos) {
    return "файловый менеджер KDE Dolphin (служба " + *program + ")";
  }
  return "программа «" + *program + "»";
}

DeviceError phone_held_by_another_program(const fs::path& device_node, const std::string& detail,
                                          const fs::path& proc) {
  const std::optional<std::string> holder = usb_device_holder(device_node, proc);
  return DeviceError{DeviceError::Scope::device,
                     "Телефон занят другой программой: его открыл " + file_manager_name(holder) +
                         ". Закройте окно телефона в файловом менеджере или отключите телефон там (значок "
                         "«Извлечь» рядом с ним) и нажмите «Импортировать» снова.",
                     "MTP_OPEN_FAILED: libusb_claim_interface: USB_INTERFACE_BUSY " +
                         (holder ? "holder=" + *holder + " " : std::string()) + detail};
}

}  // namespace device_import
