// The device import variants as rows of one table: which staging root they share, how their
// sessions are named, the stable source type of their partial imports and skip manifests, the
// manifest they write, and which test picks the "continue" wording of the staging line. A phone
// source starts from its row and adds only its checks, download command and texts. The Linux rows
// are the macOS rows plus the skip manifest, which the Linux helpers read.
// Pure data; thread-safe.
#pragma once

#include "plimber/staging/device_import_run.h"

namespace plimber {

enum class DeviceVariantRow {
  iphone_macos,
  android_mtp_macos,
  android_ptp_macos,
  iphone_windows,
  android_windows,
  iphone_linux,
  android_mtp_linux,
  android_ptp_linux,
};

// A DeviceVariant with the row's fields filled in and no behaviour yet.
DeviceVariant device_variant_row(DeviceVariantRow row);

}  // namespace plimber
