// The failures of the phone sources. Each carries a ready-to-show text, possibly several
// paragraphs; the command line prints it as it is on standard output and exits with status 1.
#pragma once

#include "plimber/common/errors.h"

namespace plimber {

class DeviceImportError : public Error {
 public:
  using Error::Error;
};

// Every iPhone operation (listing, diagnostics, directory, first media, import, repair).
class IPhoneImportError : public DeviceImportError {
 public:
  using DeviceImportError::DeviceImportError;
};

// Every Android operation (listing, import over MTP or PTP).
class AndroidImportError : public DeviceImportError {
 public:
  using DeviceImportError::DeviceImportError;
};

}  // namespace plimber
