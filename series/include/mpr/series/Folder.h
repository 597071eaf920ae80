// The files of a folder that may hold a series.
#pragma once

#include <string>
#include <vector>

namespace mpr::series {

// The regular files directly in folder (not below it), in name order.
// False with a one-line reason for a folder that is missing, not a folder or
// unreadable.
bool ListFolder(const std::string& folder, std::vector<std::string>* files, std::string* error);

}  // namespace mpr::series
