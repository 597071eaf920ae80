// Writing output so that nothing partial is ever seen: the data go to a
// temporary name beside the target and are renamed into place only when
// they are complete on disk. POSIX only.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace mpr::series {

// Makes path hold exactly bytes. An existing regular file (or the file a
// symbolic link names) is replaced only once the new data are complete and
// synced; a failure (no folder, no permission, disk full...) leaves it as it
// was and removes the temporary. A target that exists and is neither a
// regular file nor a folder (a device such as /dev/full or /dev/stdout, a
// pipe) cannot be replaced by renaming, so it is written in place; a
// failure is still reported. A folder is refused. False with a one-line
// reason naming path.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error);

// Makes folder hold exactly the named files (names without '/'), all of
// them or none: they are written into a temporary folder beside it, which
// is renamed to folder when every file is complete. folder must not exist
// or be an empty folder: a folder with files in it is refused rather than
// replaced, since what is in it may not be an earlier result. False with a
// one-line reason; nothing is left on failure.
bool WriteFolderAtomically(const std::string& folder,
                           const std::vector<std::pair<std::string, std::string>>& files, std::string* error);

}  // namespace mpr::series
