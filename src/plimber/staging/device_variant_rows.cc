/*
 * Builds the settings of a device import variant from its row. The macOS and Windows rows are
 * written out field by field, while a Linux row calls device_variant_row again for its macOS row
 * and passes the result through linux_row. A change to a macOS row therefore reaches its Linux row
 * as well, but not the Windows one.
 */
#include "plimber/staging/device_variant_rows.h"

namespace plimber {

namespace {

// A macOS row as Linux runs it: the helper gets the skip manifest and leaves known files on the
// phone, so a run with nothing new is no failure and a failed run leaves no manifest behind.
DeviceVariant linux_row(DeviceVariant v, const char* manifest) {
  v.skip_manifest = manifest;
  v.resume_message_test = ResumeMessageTest::has_files;
  v.nothing_new_is_success = true;
  v.drop_manifest_after_failure = true;
  v.device_manifest = true;
  return v;
}

}  // namespace

DeviceVariant device_variant_row(DeviceVariantRow row) {
  // Fields that a row does not set keep the defaults of DeviceVariant. The switch has no default
  // label, so compilers can warn when a new row is left out.
  DeviceVariant v;
  switch (row) {
    case DeviceVariantRow::iphone_macos:
      v.staging_root = StagingRoot::iphone;
      v.session_source_type = "iphone";
      v.session_source_path = "iPhone";
      v.stable_source_type = "iphone";
      break;
    case DeviceVariantRow::android_mtp_macos:
      v.staging_root = StagingRoot::android;
      v.session_source_type = "android";
      v.session_source_path = "Android MTP";
      v.stable_source_type = "android";
      break;
    case DeviceVariantRow::android_ptp_macos:
      v.staging_root = StagingRoot::android;
      v.session_source_type = "android";
      v.session_source_path = "Android PTP";
      v.stable_source_type = "android";
      break;
    case DeviceVariantRow::iphone_windows:
      v.staging_root = StagingRoot::iphone;
      // The session type names the Windows variant, but the stable type stays "iphone", the same
      // as in the macOS and Linux rows.
      v.session_source_type = "iphone_windows";
      v.session_source_path = "Apple iPhone";
      v.stable_source_type = "iphone";
      v.skip_manifest = IPHONE_SKIP_MANIFEST;
      v.resume_message_test = ResumeMessageTest::has_files;
      break;
    case DeviceVariantRow::android_windows:
      v.staging_root = StagingRoot::android;
      v.session_source_type = "android_windows";
      v.session_source_path = "Android MTP";
      v.stable_source_type = "android";
      v.skip_manifest = ANDROID_SKIP_MANIFEST;
      v.resume_message_test = ResumeMessageTest::has_files;
      break;
    case DeviceVariantRow::iphone_linux:
      // The nested call goes one level deep, as the macOS cases call nothing. linux_row works on
      // its own copy and overrides five fields; root, session names and stable type stay those of
      // macOS.
      v = linux_row(device_variant_row(DeviceVariantRow::iphone_macos), IPHONE_SKIP_MANIFEST);
      break;
    case DeviceVariantRow::android_mtp_linux:
      v = linux_row(device_variant_row(DeviceVariantRow::android_mtp_macos), ANDROID_SKIP_MANIFEST);
      break;
    case DeviceVariantRow::android_ptp_linux:
      v = linux_row(device_variant_row(DeviceVariantRow::android_ptp_macos), ANDROID_SKIP_MANIFEST);
      break;
  }
  return v;
}

}  // namespace plimber
