// Chains of nested directories deeper than any path call can name, for the
// tests of the marker removal against trees an attacker made deep on purpose.
#pragma once

#if !defined(_WIN32)
#include <sys/resource.h>

#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <string>

namespace vm::test {

// Where deep chains are quick to make and remove: the memory-backed /dev/shm
// when there is one, for a journal would make each level a disk write;
// otherwise the system's temporary directory.
boost::filesystem::path quickTemporaryDirectory();

// Makes `depth` directories below `top`, each the only entry of the one
// above and named `name`, with one read-only file in the deepest. Built by
// descriptors, one level at a time: its paths are far too long for path
// calls. False when the system refused a level.
bool makeDirectoryChain(const boost::filesystem::path& top, std::size_t depth,
                        const std::string& name);

// Removes what a failed test left of such a chain with the system's rm, which
// walks it with bounded descriptors; the scratch directory's own removal would not.
void removeChainLeftovers(const boost::filesystem::path& top);

// Holds the process to a few more descriptors than it has open, for as long
// as it lives.
class FewDescriptorsLeft {
 public:
  explicit FewDescriptorsLeft(rlim_t left);
  ~FewDescriptorsLeft();
  FewDescriptorsLeft(const FewDescriptorsLeft&) = delete;
  FewDescriptorsLeft& operator=(const FewDescriptorsLeft&) = delete;

  bool held() const { return mHeld; }

 private:
  rlimit mBefore{};
  bool mHeld = false;
};

}  // namespace vm::test
#endif
