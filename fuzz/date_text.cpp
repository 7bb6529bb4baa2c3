// The stored text of a calibration date, as the date getters read it back:
// from_iso_string on arbitrary text either gives a time or raises a
// std::exception. Anything else, or a crash, is a finding. A time that reads
// and can be written again must read back as the same time.
#include <boost/date_time/posix_time/posix_time.hpp>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const boost::posix_time::ptime time = boost::posix_time::from_iso_string(text);
    if (!time.is_special() &&
        boost::posix_time::from_iso_string(boost::posix_time::to_iso_string(time)) != time) {
      __builtin_trap();
    }
  } catch (const std::exception&) {
  }
  return 0;
}
