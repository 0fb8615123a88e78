// The Content-Type the page's web view expects for a file, by its extension. Module scripts are
// refused by the web view unless served with a script type, so the page's own files need this
// table; unknown extensions get "application/octet-stream". Safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace sorvena {

std::string content_type_for(std::string_view file_name);

}  // namespace sorvena
