/*
 * Turns failed steps of opening an Android phone into errors with a Russian text for the user and
 * a technical detail that carries the markers.
 */
#include "mtp_errors.h"

#include "phone_errors.h"
#include "usb_device_holder.h"

namespace device_import {

DeviceError mtp_detect_failure(const std::vector<UsbPhone>& phones, const std::string& detail) {
  return explain_no_android_phone(phones, detail);
}

DeviceError mtp_open_failure(const std::filesystem::path& device_node, const std::filesystem::path& proc) {
  UsbPhone phone;
  phone.device_node = device_node;
  phone.offers_media = true;
  // Permission is checked first: only if this user may open the node is another program blamed.
  // offers_media is set because the caller has already chosen this node as a phone.
  if (!may_open_device_node(phone)) return usb_permission_denied(device_node.string());
  return phone_held_by_another_program(device_node, "interface held by another program (" + device_node.string() + ")",
                                       proc);
}

DeviceError mtp_no_storage(const std::string& device_name) {
  return DeviceError{DeviceError::Scope::device,
                     "Телефон заблокирован: он не показывает свою память. Разблокируйте телефон и нажмите "
                     "«Импортировать» снова. Если телефон спросит о доступе к данным, нажмите «Разрешить»; в "
                     "USB-уведомлении должен быть выбран режим «Передача файлов».",
                     "MTP_OPEN_FAILED: MTP_NO_STORAGE no storage (failed to open session): " + device_name};
}

}  // namespace device_import
