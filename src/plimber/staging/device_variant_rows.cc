#include "plimber/staging/device_variant_rows.h"

namespace plimber {

DeviceVariant device_variant_row(DeviceVariantRow row) {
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
      v = device_variant_row(DeviceVariantRow::iphone_macos);
      v.skip_manifest = IPHONE_SKIP_MANIFEST;
      v.resume_message_test = ResumeMessageTest::has_files;
      v.nothing_new_is_success = true;
      break;
    case DeviceVariantRow::android_mtp_linux:
      v = device_variant_row(DeviceVariantRow::android_mtp_macos);
      v.skip_manifest = ANDROID_SKIP_MANIFEST;
      v.resume_message_test = ResumeMessageTest::has_files;
      v.nothing_new_is_success = true;
      break;
    case DeviceVariantRow::android_ptp_linux:
      v = device_variant_row(DeviceVariantRow::android_ptp_macos);
      v.skip_manifest = ANDROID_SKIP_MANIFEST;
      v.resume_message_test = ResumeMessageTest::has_files;
      v.nothing_new_is_success = true;
      break;
  }
  return v;
}

}  // namespace plimber
