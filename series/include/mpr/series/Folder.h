// The files of a folder that may hold a series.
#pragma once

#include <string>
#include <vector>

namespace mpr::series {

// The regular files directly in folder, and with recursive those in every
// folder below it too (links to folders are not followed, so no loop is
// walked), in path order. False with a one-line reason for a folder that is
// missing, not a folder or unreadable; a subfolder that cannot be read is
// passed over.
bool ListFolder(const std::string& folder, std::vector<std::string>* files, std::string* error,
                bool recursive = false);

}  // namespace mpr::series
