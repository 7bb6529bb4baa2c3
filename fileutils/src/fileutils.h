#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

// Directory helpers: Boost.Filesystem for the look at a path and for
// creation, and for removal a walk by directory descriptors or handles that
// never follows a link. None of them raises: every error ends in a level-2
// trace and the operation stops there. Narrow paths are in the system code
// page.
namespace zel::dvcprx::vosk_morvek {

// Whether the path exists and is a directory (a link to one counts).
bool existsDir(const std::string& path);

// Creates that one directory; its parent must exist.
void createDir(const std::string& path);

// Removes the directory with everything in it, read-only entries and the
// read-only directory itself included. Links inside it, also those swapped in
// while the removal runs, are removed as links or left, never followed; what
// they point to is left as it is. A path that is itself a link to a directory
// loses the link alone. A path that is missing, or that is not a directory,
// is left alone.
void removeDir(const std::string& path);
void removeDir(const boost::filesystem::path& path);

// Removes every entry of the directory, keeping the directory itself.
void emptyDir(const boost::filesystem::path& path);

// Removes one entry: a file, a link, or a directory with its contents.
void removeNode(const boost::filesystem::path& path);

}  // namespace zel::dvcprx::vosk_morvek
