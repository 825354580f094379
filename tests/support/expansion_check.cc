/*
 * Judges an expanded copy in two stages: the library's verification compares it with the source,
 * then the header and each file's size are held against what the caller asked for. The first stage
 * that fails supplies the returned text.
 */
#include "tests/support/expansion_check.h"

#include <sstream>

#include "common/error.h"
#include "inspection/verify.h"

namespace test_support {

std::string check_expansion(std::span<const std::uint8_t> source, bool header_asked,
                            const listed_sizes& sizes, std::span<const std::uint8_t> copy) {
  fds::verification result;
  try {
    result = fds::verify_expansion(source, copy, "source");
  } catch (const fds::error& e) {
    // A thrown error becomes the returned text, so the calling test can report it as a mismatch.
    return e.what();
  }
  if (!result.faithful()) {
    std::ostringstream text;
    for (const auto& d : result.differences) {
      text << d.what << " (";
      // Some differences have no place in the source and give the copy's offset alone.
      if (d.original_offset) text << "source offset 0x" << std::hex << *d.original_offset << ", ";
      text << "copy offset 0x" << std::hex << d.copy_offset << ")\n";
    }
    return text.str();
  }
  const bool header_in = !source.empty() && source[0] == 'F';
  if (result.copy_has_header != (header_in || header_asked)) return "wrong image header";
  for (const auto& file : result.files) {
    const auto listed = sizes.find({file.side, static_cast<int>(file.index)});
    const std::uint32_t want =
        listed == sizes.end() || listed->second == 0x7FFF ? file.from : listed->second;
    if (file.to != want) {
      std::ostringstream text;
      text << "side " << file.side << ", file " << file.index << " has the size 0x" << std::hex
           << file.to << ", not 0x" << want;
      return text.str();
    }
  }
  return "";
}

}  // namespace test_support
