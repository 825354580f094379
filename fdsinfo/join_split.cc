#include "fdsinfo/join_split.h"

#include <array>
#include <memory>
#include <optional>

#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_edge/image_file.h"
#include "disk_edge/output_file.h"
#include "disk_format/disk_layout.h"
#include "disk_format/disks_of_image.h"
#include "inspection/image_report.h"

namespace fds {
namespace {

// An input image, checked, its sides' disk information blocks kept.
struct checked_image {
  std::unique_ptr<image_file> file;
  image_geometry geometry;
  std::vector<std::array<std::uint8_t, kDiskIdentityLength>> heads;
};

// Opens `name` and checks it as an image whose sides can be copied whole.
checked_image check_image(const std::string& name) {
  checked_image image;
  image.file = std::make_unique<image_file>(name, kLargestHeldImage);
  image_file& file = *image.file;
  image.geometry = read_geometry(file, name);
  const image_geometry& geometry = image.geometry;
  // A side counted by its mark is short of its end, unless the length was read
  // as a header and sides where the image has none: its last side is then
  // whole, and the 1 to 15 bytes behind it are no header but bytes of no side.
  const std::uint64_t sides_end = side_start(geometry.side_count + 1, geometry.header_in);
  if (geometry.length > sides_end) {
    throw error("Image " + shown(name) + " holds " + hex_and_decimal(geometry.length - sides_end) +
                " bytes behind its last side, which belong to no side: a joined or split image "
                "carries whole sides alone");
  }
  for (std::int32_t side = 1; side <= geometry.side_count; ++side) {
    const std::uint64_t start = side_start(side, geometry.header_in);
    const walked_side walked = walk_side(file, start);
    if (const std::string why = why_not_a_disk_side(walked.bytes); !why.empty()) {
      throw error("Image " + shown(name) + ": " + not_a_disk_side(side, why) +
                  "; a joined or split image holds disk sides alone");
    }
    if (walked.layout.missing && start + walked.bytes.size() >= file.size()) {
      std::string why = past_end(side, *walked.layout.missing, start, file.size()).what();
      why[0] = 's';  // "side 1 runs past ..."
      throw error("Image " + shown(name) + ": " + why);
    }
    std::copy_n(walked.bytes.begin(), kDiskIdentityLength, image.heads.emplace_back().begin());
  }
  return image;
}

// Writes side `side` of `image` to `out`, padded to kSideLength.
void copy_side(checked_image& image, std::int32_t side, output_file& out) {
  static const std::array<std::uint8_t, kSideLength> zeros{};
  const std::span<const std::uint8_t> bytes =
      image.file->read(side_start(side, image.geometry.header_in), kSideLength);
  out.write(bytes);
  out.write(std::span(zeros).first(kSideLength - bytes.size()));
}

void check_unchanged(const checked_image& image) {
  if (image.file->changed()) throw changed_while_read(image.file->name(), "; nothing is written");
}

// "1st", "2nd", "3rd", "4th", "11th", "21st".
std::string ordinal(std::size_t n) {
  const std::size_t tens = n % 100;
  const std::size_t ones = n % 10;
  const char* suffix = tens >= 11 && tens <= 13 ? "th"
                       : ones == 1              ? "st"
                       : ones == 2              ? "nd"
                       : ones == 3              ? "rd"
                                                : "th";
  return std::to_string(n) + suffix;
}

constexpr replaced_only_by_kind kImageOutput{"OUT", "disk image", is_disk_image,
                                             over_a_qd::refused};

}  // namespace

joined_images join_images(const std::string& out_name, std::span<const std::string> image_names) {
  // Each input by its place on the command line, and by its name where the
  // output's differs: a link to it says nothing of which it is.
  std::vector<std::string> roles;
  for (std::size_t i = 0; i < image_names.size(); ++i) {
    roles.push_back("the " + ordinal(i + 1) + " image joined" +
                    (image_names[i] == out_name ? "" : " (" + shown(image_names[i]) + ")"));
  }
  std::vector<named_input> inputs;
  for (std::size_t i = 0; i < image_names.size(); ++i) {
    inputs.push_back({roles[i].c_str(), image_names[i]});
  }
  output_file out(out_name, "the joined image", inputs, kImageOutput);
  std::vector<checked_image> images;
  std::uint64_t sides = 0;
  for (const std::string& name : image_names) {
    images.push_back(check_image(name));
    sides += static_cast<std::uint64_t>(images.back().geometry.side_count);
  }
  joined_images joined{static_cast<std::int32_t>(sides), images.front().geometry.header_in};
  const std::uint64_t length = sides * kSideLength + (joined.header ? kImageHeaderLength : 0);
  if (joined.header && sides > kLargestHeaderSideCount) {
    throw error("The joined image would hold " + counted(sides, "side", "sides") +
                ", more than the " + count_text(kLargestHeaderSideCount) +
                " its image header can count: join images without a header (expander "
                "--no-header IMAGE COPY makes one of the first)");
  }
  if (length > kLargestImage.bytes) {
    throw error("The joined image would be " + hex_and_decimal(static_cast<std::int64_t>(length)) +
                " bytes long, past the " + kLargestImage.text + " an image may be");
  }
  if (joined.header) out.write(make_image_header(joined.sides));
  for (checked_image& image : images) {
    for (std::int32_t side = 1; side <= image.geometry.side_count; ++side) {
      copy_side(image, side, out);
    }
  }
  out.commit([&] {
    for (const checked_image& image : images) check_unchanged(image);
  });
  return joined;
}

split_images split_image(const std::string& image_name, const std::string& prefix) {
  // The outputs' names are known once the disks are: the image is checked
  // first, then every name, before any output is written.
  checked_image image = check_image(image_name);
  std::vector<std::span<const std::uint8_t>> heads(image.heads.begin(), image.heads.end());
  const std::vector<disk_sides> disks = disks_of(heads);
  split_images split;
  split.header = image.geometry.header_in;
  const named_input input{"the image split", image_name};
  const auto open = [&](const std::string& name) {
    return output_file(name, "the image of a disk", std::span(&input, 1), kImageOutput);
  };
  for (std::size_t disk = 0; disk < disks.size(); ++disk) {
    split.disks.push_back({prefix + "-disk" + std::to_string(disk + 1) + ".fds", disks[disk]});
    // Each name is checked before any image is written.
    open(split.disks.back().name);
  }
  // One output at a time, so that a signal finds at most one temporary file.
  for (std::size_t disk = 0; disk < disks.size(); ++disk) {
    try {
      output_file out = open(split.disks[disk].name);
      if (split.header) out.write(make_image_header(disks[disk].count));
      for (std::int32_t side = disks[disk].first; side < disks[disk].first + disks[disk].count;
           ++side) {
        copy_side(image, side, out);
      }
      out.commit([&] { check_unchanged(image); });
    } catch (const error& failure) {
      if (disk == 0) throw;
      std::string written;
      for (std::size_t before = 0; before < disk; ++before) {
        written += (before == 0 ? "" : ", ") + shown(split.disks[before].name);
      }
      throw error(std::string(failure.what()) + "; written before it, whole: " + written,
                  failure.detail());
    }
  }
  return split;
}

}  // namespace fds
