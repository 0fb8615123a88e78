// PlimberPhoneImport: photos over PTP ("Передача фото") through libgphoto2 — the Android
// fallback, cameras, iPhones in photo mode — and the iPhone diagnostics.
//   list     --timeout S --limit N   "BROWSER_DEVICES: n", then the core's listing
//   download --output DIR --timeout S [--media M] [--limit N] [--skip-manifest FILE]
//   debug    --timeout S             usbmuxd, the iPhones it sees and their pairing, PTP cameras
// PLIMBER_TEST_PTP_PORT=disk:/folder opens a folder through libgphoto2's Directory Browse driver
// instead of a detected camera; the tests use it to run the real libgphoto2 path on fixtures.
#include <cstdlib>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "cancellation.h"
#include "download_run.h"
#include "gphoto_source.h"
#include "helper_command_line.h"
#include "iphone_connection.h"
#include "listing.h"
#include "usb_phone_scan.h"

namespace {

using namespace device_import;

// Every store from the top (the walk leaves Android/data and Android/obb out), names plain.
const WalkRules kWholeCamera{{"/"}, {}, true};

std::optional<std::string> test_port() {
  const char* port = std::getenv("PLIMBER_TEST_PTP_PORT");
  if (!port || !*port) return std::nullopt;
  return std::string(port);
}

int debug(ProgressLines& lines) {
  try {
    std::vector<UsbmuxdDevice> devices = usbmuxd_devices();
    lines.text("USBMUXD: отвечает");
    lines.text(fmt::format("IPHONE_DEVICES: {}", devices.size()));
    for (const UsbmuxdDevice& device : devices) {
      lines.text(fmt::format("IPHONE: {} {} pairing={}", device.udid, device.over_usb ? "usb" : "network",
                             pairing_state(device.udid)));
    }
  } catch (const DeviceError& error) {
    lines.text("USBMUXD: не отвечает");
    report_device_error(lines, error);
  }
  std::vector<DetectedCamera> cameras = detect_cameras();
  lines.text(fmt::format("PTP_CAMERAS: {}", cameras.size()));
  for (const DetectedCamera& camera : cameras) lines.text("PTP: " + camera.model + " " + camera.port);
  for (const UsbPhone& phone : scan_usb_phones()) {
    lines.text(fmt::format("USB_PHONE: {}:{} {} media={} access={}", phone.vendor_id, phone.product_id, phone.name,
                           phone.offers_media ? "yes" : "no", may_open_device_node(phone) ? "yes" : "no"));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::set<std::string> subcommands = {"list", "download", "debug"};
  ParsedCommand parsed = parse_helper_command(argc, argv, subcommands, 20);
  if (!parsed.command) return usage_failure("PlimberPhoneImport", subcommands, parsed.error);
  const HelperCommand& command = *parsed.command;
  ProgressLines lines;
  if (command.name == "debug") return debug(lines);
  return run_helper_command(
      lines,
      [&] {
        std::unique_ptr<GphotoSource> camera = GphotoSource::open(test_port(), command.timeout_seconds);
        if (command.name == "list") {
          lines.text("BROWSER_DEVICES: 1");
          return run_list(*camera, kWholeCamera, command.limit.value_or(30), lines);
        }
        lines.device(camera->describe());
        return run_download(*camera, kWholeCamera, download_options(command), lines, termination_flag());
      },
      [&] {
        if (command.name == "list") lines.text("BROWSER_DEVICES: 0");
      });
}
