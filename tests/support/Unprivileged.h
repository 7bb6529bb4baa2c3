// The unprivileged user for the permission cases when the suite runs as root.
#pragma once

#if !defined(_WIN32)
#include <sys/types.h>

#include <boost/filesystem/path.hpp>

namespace vm::test {

// The unprivileged user the tests hand trees to when the suite runs as root:
// as root every permission check passes, which would hide what an ordinary
// controller user meets.
constexpr uid_t kNobody = 65534;

// Gives the tree (the root and everything below it, links themselves, not
// their targets) to the user and that user's group of the same number.
void chownTree(const boost::filesystem::path& root, uid_t user);

// Drops this process to the unprivileged user for good; false when that is
// refused. Only for a child process: it changes every thread's identity.
bool becomeNobody();

}  // namespace vm::test
#endif
