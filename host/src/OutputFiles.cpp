/*
 * Writes text to a file by way of a ".partial" neighbour and a rename, and turns a recording into
 * YAML text.
 */
#include "OutputFiles.h"

#include <filesystem>
#include <fstream>

namespace vm::host {

namespace fs = std::filesystem;

void writeOutputFile(const std::string& path, const std::string& text) {
  if (fs::is_directory(path)) {
    throw OutputError("expected a file to write, found the directory " + path);
  }
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing first brings buffered write errors to light before the stream is tested. The scope
    // then closes the file ahead of the rename.
    out.flush();
    if (!out) {
      std::error_code ignored;
      fs::remove(partial, ignored);
      throw OutputError("cannot write " + path);
    }
  }
  std::error_code error;
  fs::rename(partial, path, error);
  if (error) {
    fs::remove(partial, error);
    throw OutputError("cannot write " + path);
  }
}

std::string recordingText(const YAML::Node& recording) {
  YAML::Emitter out;
  out << recording;
  // YAML reads the heading as a comment, so it does not alter the recording.
  return std::string("# Recorded by remaccess-host --record.\n") + out.c_str() + "\n";
}

}  // namespace vm::host
