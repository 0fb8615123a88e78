// The backend's failure text when the service that brokers USB connections to iPhones (usbmuxd)
// stopped answering: it opens with one of these paragraphs (Linux, macOS), then tells the user to
// press «Восстановить iPhone». The repair itself is the shell's repair_iphone_connection.
export const CONNECTION_LOST_PARAGRAPHS: readonly string[] = [
  "Служба подключения iPhone (usbmuxd) не запущена или не отвечает.",
  "macOS временно потеряла службу подключения iPhone.",
];

// Whether a run's output holds that text: one of its lines is the opening paragraph (the
// progress lines of the run may come before it).
export function isIphoneConnectionLost(output: string): boolean {
  return output.split("\n").some((line) => CONNECTION_LOST_PARAGRAPHS.includes(line.trim()));
}
