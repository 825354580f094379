#include "expander/side_rewriter.h"

#include <ostream>
#include <string>
#include <vector>

#include "expander/messages.h"
#include "expansion_list/expansion_list.h"

namespace expander {
namespace {

// What a read takes, for the message when the image ends before it.
enum class part { side_head, file_header, file_data };

std::string describe(part what, std::int32_t index) {
  switch (what) {
    case part::side_head:
      return "the disk information and file-count blocks";
    case part::file_header:
      return "file " + hex(index) + "'s header block";
    case part::file_data:
      break;
  }
  return "file " + hex(index) + "'s data block";
}

// The source image's bytes of one side, read front to back with every read
// checked against the end of the image.
class side_reader {
 public:
  side_reader(std::span<const std::uint8_t> source, std::int32_t side, std::uint64_t start)
      : source_(source), side_(side), position_(start) {}

  // The next `length` bytes: `what` of file `index`.
  std::span<const std::uint8_t> take(std::uint64_t length, part what, std::int32_t index = 0) {
    if (position_ > source_.size() || length > source_.size() - position_) {
      throw error("Side " + hex(side_) +
                  " runs past the end of the source image: " + describe(what, index) + " at byte " +
                  hex(static_cast<std::uint32_t>(position_)) + " needs " +
                  hex(static_cast<std::uint32_t>(length)) + " bytes, the image ends at byte " +
                  hex(static_cast<std::uint32_t>(source_.size())));
    }
    const auto bytes = source_.subspan(position_, length);
    position_ += length;
    return bytes;
  }

 private:
  std::span<const std::uint8_t> source_;
  std::int32_t side_;
  std::uint64_t position_;
};

void append(std::vector<std::uint8_t>& copy, std::span<const std::uint8_t> bytes) {
  copy.insert(copy.end(), bytes.begin(), bytes.end());
}

std::string file_name(std::int32_t side, std::int32_t index) {
  return "Side " + hex(side) + ", file " + hex(index);
}

// The size file `index` gets in the copy: the listed size, or the stored size
// when the file is not listed.
std::uint32_t new_size_of(std::int32_t side, std::int32_t index, std::int32_t listed,
                          std::uint32_t stored) {
  if (listed == kNotListed) return stored;
  const auto size = static_cast<std::uint32_t>(listed);
  if (size < stored) {
    throw error(file_name(side, index) + ": listed size " + hex(size) +
                " is below the stored size " + hex(stored) + "; files can only grow");
  }
  if (size > kLargestFileSize) {
    throw error(file_name(side, index) + ": listed size " + hex(size) + " is above " +
                hex(kLargestFileSize) + ", the largest size a file can have (stored size " +
                hex(stored) + ")");
  }
  return size;
}

// Replaces `copy` with the rewritten side.
void rewrite_side(std::span<const std::uint8_t> source, std::int32_t side, bool header_in,
                  const size_function& checksize, std::vector<std::uint8_t>& copy) {
  side_reader reader(source, side, side_start(side, header_in));
  copy.clear();

  const auto head = reader.take(kSideHeadLength, part::side_head);
  append(copy, head);
  const std::int32_t file_count = head[kFileCountOffset];

  for (std::int32_t index = 0; index < file_count; ++index) {
    const std::int32_t listed = checksize(side, index);
    const auto header = reader.take(kFileHeaderLength, part::file_header, index);
    const std::uint32_t stored = decode_file_header(header).size;
    const std::uint32_t size = new_size_of(side, index, listed, stored);

    append(copy, header.first(kFileHeaderHeadLength));
    copy.push_back(static_cast<std::uint8_t>(size & 0xFF));
    copy.push_back(static_cast<std::uint8_t>(size >> 8));
    copy.push_back(header[kFileHeaderLength - 1]);  // file kind
    const auto data = reader.take(1 + std::uint64_t{stored}, part::file_data, index);
    copy.push_back(kFileDataBlockCode);
    append(copy, data.subspan(1));
    copy.resize(copy.size() + (size - stored), 0);
  }

  const std::size_t content = copy.size();
  if (content > kSideLength) {
    throw error("Side " + hex(side) + " does not fit: its files need " +
                hex(static_cast<std::uint32_t>(content - kSideLength)) +
                " bytes more than a side holds (" + hex(kSideLength) + " bytes)");
  }
  copy.resize(kSideLength, 0);
}

}  // namespace

void rewrite_sides(std::span<const std::uint8_t> source, const image_geometry& geometry,
                   const size_function& checksize, std::ostream& out, const side_sink& emit) {
  std::vector<std::uint8_t> copy;  // one side at a time, its room reused
  copy.reserve(kSideLength);
  for (std::int32_t side = 1; side <= geometry.side_count; ++side) {
    rewrite_side(source, side, geometry.header_in, checksize, copy);
    out << "DONE ALL FILES ON ONE SIDE.\n";
    emit(copy);
  }
}

}  // namespace expander
