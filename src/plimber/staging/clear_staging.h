// Removing an archive's device staging folders (the clear-staging sub-command). Runs to completion
// on the calling thread and never fails: a folder that cannot be removed is left as it is.
#pragma once

#include <filesystem>

#include "plimber/common/host.h"

namespace plimber {

// Deletes the archive's ".plimber/iphone-staging" and the temporary-folder staging folders of
// this archive (<tmp>/plimber/iphone-staging/<key>, <tmp>/sorvena/android-staging/<key>);
// returns the ".plimber" folder's path.
std::filesystem::path clear_staging(const Host& host, const std::filesystem::path& archive);

}  // namespace plimber
