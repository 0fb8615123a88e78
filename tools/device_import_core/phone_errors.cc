/*
 * Builds the errors that stop work with a phone, each pairing a Russian text for the family with a
 * technical detail for the backend. Nothing is thrown here: the functions return the error and the
 * caller throws it. Most go through one helper that sets the device scope. Some put a fixed prefix
 * before the caller's detail, and since the backend searches for those words, they must stay as
 * they are even when the Russian text is reworded.
 */
#include "phone_errors.h"

namespace device_import {

namespace {

// Device scope is what makes walk_media pass the error on and end the walk; with file scope it
// would report one folder and continue.
DeviceError phone_wide(const char* text, std::string detail) {
  return DeviceError{DeviceError::Scope::device, text, std::move(detail)};
}

}  // namespace

// The marker comes first in the detail: "connect failed" becomes "PLIMBER_USBMUXD_UNAVAILABLE:
// connect failed".
DeviceError usbmuxd_unavailable(const std::string& detail) {
  return phone_wide(
      "Служба подключения iPhone (usbmuxd) не запущена, поэтому iPhone не виден компьютеру. "
      "Нажмите «Восстановить iPhone» или выполните «sudo systemctl restart usbmuxd», затем переподключите iPhone.",
      std::string(kUsbmuxdMarker) + ": " + detail);
}

DeviceError iphone_not_found(const std::string& detail) {
  return phone_wide("iPhone не найден. Подключите iPhone кабелем, разблокируйте экран и повторите импорт.", detail);
}

DeviceError iphone_trust_pending(const std::string& detail) {
  return phone_wide(
      "iPhone ждёт ответа на вопрос «Доверять этому компьютеру?». Разблокируйте iPhone, нажмите «Доверять», "
      "введите код-пароль и повторите импорт.",
      detail);
}

DeviceError iphone_locked(const std::string& detail) {
  return phone_wide(
      "iPhone заблокирован код-паролем. Разблокируйте экран iPhone и не блокируйте его, пока идёт импорт.", detail);
}

DeviceError iphone_pairing_denied(const std::string& detail) {
  return phone_wide(
      "На iPhone выбрано «Не доверять». Отключите и снова подключите кабель, разблокируйте iPhone и нажмите «Доверять».",
      detail);
}

DeviceError iphone_connection_failed(const std::string& detail) {
  return phone_wide(
      "Не удалось открыть связь с iPhone. Отключите кабель, подключите iPhone снова, разблокируйте его и повторите "
      "импорт.",
      detail);
}

DeviceError iphone_forgot_this_computer(const std::string& detail) {
  return phone_wide(
      "iPhone больше не доверяет этому компьютеру, и новая попытка доверия не удалась. Отключите кабель, "
      "подключите iPhone снова, разблокируйте его, нажмите «Доверять» и повторите импорт.",
      detail);
}

// The text is put together at run time from the number of seconds, so the error is built directly
// instead of through phone_wide, which takes a fixed text. A timeout of 30 reads "iPhone не
// ответил за 30 с."
DeviceError iphone_not_answering(int timeout_seconds, const std::string& detail) {
  return DeviceError{DeviceError::Scope::device,
                     "iPhone не ответил за " + std::to_string(timeout_seconds) +
                         " с. Отключите кабель, подключите iPhone снова, разблокируйте его и повторите импорт.",
                     detail};
}

DeviceError android_not_found(const std::string& detail) {
  return phone_wide(
      "Android-телефон не найден. Подключите телефон кабелем, разблокируйте его и выберите в USB-уведомлении "
      "«Передача файлов».",
      detail);
}

// Kept apart from android_not_found because the phone is connected here and only its USB mode has
// to change, so the text does not ask for the cable.
DeviceError android_charging_only(const std::string& detail) {
  return phone_wide(
      "Телефон подключён только для зарядки. Откройте на телефоне уведомление о USB-подключении и выберите "
      "«Передача файлов».",
      detail);
}

// Holds two of the backend's markers, MTP_OPEN_FAILED and libusb_claim_interface, whatever the
// caller's detail says. They lead to the question to the family and the retry.
DeviceError usb_device_busy(const std::string& detail) {
  return phone_wide(
      "Телефон занят другой программой: обычно его открыл файловый менеджер. Закройте окно телефона в файловом "
      "менеджере (или нажмите там «Извлечь») и повторите импорт.",
      "MTP_OPEN_FAILED: libusb_claim_interface: " + detail);
}

// The words "failed to open session" in the brackets are a marker too, so a phone that shows no
// storage gets the same question and retry as a busy one.
DeviceError android_locked_no_storage(const std::string& detail) {
  return phone_wide(
      "Телефон не открыл свою память. Разблокируйте экран, нажмите «Разрешить» в вопросе о доступе к данным и "
      "выберите в USB-уведомлении «Передача файлов».",
      "MTP_OPEN_FAILED: no storage (failed to open session): " + detail);
}

// $USER is left in the text as it stands, for the shell to fill in when the family runs the
// command. The detail ends with the device node that could not be opened.
DeviceError usb_permission_denied(const std::string& device_node) {
  return phone_wide(
      "Нет прав на USB-устройство телефона. Добавьте пользователя в группу plugdev (sudo usermod -aG plugdev $USER) "
      "и установите правила udev для телефонов (пакет libmtp-common), затем войдите в систему заново и "
      "переподключите телефон.",
      "MTP_OPEN_FAILED: permission denied: " + device_node);
}

DeviceError camera_not_found(const std::string& detail) {
  return phone_wide(
      "Телефон или камера в режиме «Передача фото / PTP» не найдены. Подключите устройство, разблокируйте его и "
      "выберите в USB-уведомлении «Передача фото» или «Передача файлов».",
      detail);
}

// The text promises that a new import goes on from the same place, so it suits only a failure
// after which the staged files are kept.
DeviceError android_connection_lost(const std::string& detail) {
  return phone_wide(
      "Связь с телефоном прервалась: кабель отключён или телефон заблокировался. Скачанное сохранено во временной "
      "папке. Подключите телефон, разблокируйте его и нажмите «Импортировать» снова — загрузка продолжится с того же "
      "места.",
      detail);
}

}  // namespace device_import
