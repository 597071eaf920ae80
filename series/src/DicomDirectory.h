// The files a DICOMDIR names: its directory records' Referenced File IDs,
// as paths below the DICOMDIR's folder.
#pragma once

#include <string>
#include <vector>

namespace mpr::series {

// Whether the path's name is DICOMDIR (in any case), as the standard names it.
bool IsDicomDirectoryName(const std::string& path);

// The files path's records name, in record order, each once. GDCM reads the
// DICOMDIR in a process of its own when isolate is set (it may end a
// process on a malformed file). A record naming a path that leaves the
// DICOMDIR's folder is passed over, with a line in *warnings. False with a
// reason for a file that is no DICOMDIR or that cannot be read.
bool ReadDicomDirectory(const std::string& path, bool isolate, std::vector<std::string>* files,
                        std::vector<std::string>* warnings, std::string* error);

}  // namespace mpr::series
