/*
 * Reads and writes whole files in binary mode, so no line end is translated on the way.
 */
#include "tests/support/files.h"

#include <fstream>
#include <iterator>

namespace test_support {

bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const std::filesystem::path& path, std::string_view data) {
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  // Closing writes out what is still buffered, so a failure that shows up this late still reaches
  // the returned state.
  out.close();
  return static_cast<bool>(out);
}

bool write_file(const std::filesystem::path& path, const bytes& data) {
  return write_file(path,
                    std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

}  // namespace test_support
