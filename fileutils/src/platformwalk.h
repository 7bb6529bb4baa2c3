// The directory utilities' platform side: how a removal starts from a path,
// and the primitives the removal walk runs on (platformwalk_posix.cpp or
// platformwalk_windows.cpp, whichever the build is for).
#pragma once

#include <boost/filesystem/path.hpp>

namespace zel::dvcprx::vosk_morvek::walk {

// Each raises boost::filesystem::filesystem_error when the removal cannot
// start; failures inside the tree are traced by the walk.

// Empties the directory at the path and removes it; it is not a link.
void removeTree(const boost::filesystem::path& path);

// Empties the directory at the path; missing, not a directory, or a link:
// nothing is done.
void emptyTree(const boost::filesystem::path& path);

// Removes the entry at the path: a file, a link, or a directory with its
// contents.
void removeEntryAt(const boost::filesystem::path& path);

}  // namespace zel::dvcprx::vosk_morvek::walk
