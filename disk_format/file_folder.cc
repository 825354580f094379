#include "disk_format/file_folder.h"

#include <algorithm>
#include <cctype>

#include "common/hex.h"
#include "common/shown_text.h"

namespace fds {
namespace {

constexpr char kBin[] = ".bin";
constexpr char kBehind[] = "behind-";

// The name field as a file name keeps it: A-Z a-z 0-9 - _, the rest as _.
std::string safe_name(std::span<const std::uint8_t> name) {
  std::string text;
  for (const std::uint8_t c : name) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    text += kept ? static_cast<char>(c) : '_';
  }
  return text;
}

std::string two_hex_digits(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

// Two hexadecimal digits at the start of `text`, or nothing.
std::optional<std::uint32_t> leading_index(std::string_view text) {
  if (text.size() < 3 || text[2] != '-') return std::nullopt;
  std::uint32_t value = 0;
  for (int i = 0; i < 2; ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    if (c >= '0' && c <= '9') {
      value = value * 16 + static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value = value * 16 + static_cast<std::uint32_t>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

error unnamed(const std::string& path) {
  return error("Can't tell which file " + shown(path) +
               " holds: a file's name is sideN/II-NAME.bin, II its index in two hexadecimal "
               "digits");
}

}  // namespace

std::string folder_side_name(std::int32_t side) { return "side" + std::to_string(side); }

std::string folder_file_name(std::uint32_t index, std::span<const std::uint8_t> name) {
  return two_hex_digits(index) + "-" + safe_name(name) + kBin;
}

std::string folder_behind_name(std::uint32_t order, std::span<const std::uint8_t> name) {
  return kBehind + two_hex_digits(order) + "-" + safe_name(name) + kBin;
}

void add_folder_file(file_folder& folder, const std::string& side_folder,
                     const std::string& file_name, std::vector<std::uint8_t> bytes) {
  const std::string path = side_folder + "/" + file_name;
  const auto refuse = [&folder](error why) {
    if (!folder.refusal) folder.refusal = std::move(why);
  };
  std::int32_t side = 0;
  const std::string_view number = std::string_view(side_folder).substr(4);
  if (!side_folder.starts_with("side") || number.empty() || number.size() > 3 ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      number[0] == '0') {
    return refuse(unnamed(path));
  }
  for (const char c : number) side = side * 10 + (c - '0');
  folder_side& held = folder.sides[side];
  const bool behind = file_name.starts_with(kBehind);
  const std::string_view rest = std::string_view(file_name).substr(behind ? sizeof kBehind - 1 : 0);
  const std::optional<std::uint32_t> index = leading_index(rest);
  if (!index) return refuse(unnamed(path));
  auto& files = behind ? held.behind : held.files;
  const auto [at, added] = files.emplace(*index, folder_file{path, std::move(bytes)});
  if (!added && !held.refusal) {
    held.refusal = error("Two files for file " + hex_text(*index).str() + " of side " +
                         hex_text(static_cast<std::uint32_t>(side)).str() + ": " +
                         shown(at->second.name) + " and " + shown(path));
  }
}

section_reading read_folder_side(const file_folder& folder, std::int32_t side,
                                 const side_layout& layout,
                                 std::span<const std::uint8_t> side_bytes) {
  section_reading reading;
  const auto found = folder.sides.find(side);
  if (found == folder.sides.end()) return reading;
  const folder_side& held = found->second;
  const auto refuse = [&reading](error why) {
    if (!reading.refusal) reading.refusal = std::move(why);
  };
  if (held.refusal) refuse(*held.refusal);
  for (const auto& [index, file] : held.files) {
    if (index >= layout.files.size()) {
      refuse(error(shown(file.name) + " names no counted file: side " +
                   hex_text(static_cast<std::uint32_t>(side)).str() + " has " +
                   count_text(layout.file_count) + " counted files"));
      continue;
    }
    if (file.bytes.size() > kLargestFileSize) {
      refuse(error(shown(file.name) + " is " +
                   hex_and_decimal(static_cast<std::int64_t>(file.bytes.size())) +
                   " bytes long, above " + hex_and_decimal(kLargestFileSize) +
                   ", the largest size a file can have"));
      continue;
    }
    const std::uint32_t stored = layout.files[index].stored_size;
    reading.sizes.add(
        index, std::max<std::uint32_t>(stored, static_cast<std::uint32_t>(file.bytes.size())));
  }
  // The files behind the counted ones go along as they are.
  for (const auto& [order, file] : held.behind) {
    bool same = false;
    if (order < layout.carried.size()) {
      const carried_file& carried = layout.carried[order];
      const auto data = side_bytes.subspan(carried.header_offset + kFileBlocksLength, carried.size);
      same = std::equal(data.begin(), data.end(), file.bytes.begin(), file.bytes.end());
    }
    if (!same) {
      refuse(error(shown(file.name) +
                   " is not the file it was: the files behind the counted files are carried as "
                   "they are, and cannot be changed"));
    }
  }
  return reading;
}

section_reading merge_readings(section_reading from_folder, const section_reading& from_list) {
  for (std::uint32_t index = 0; index < side_sizes::kIndexes; ++index) {
    if (const auto size = from_list.sizes.find(index)) from_folder.sizes.add(index, *size);
  }
  if (!from_folder.refusal) from_folder.refusal = from_list.refusal;
  return from_folder;
}

std::optional<std::span<const std::uint8_t>> folder_data(const file_folder& folder,
                                                         std::int32_t side, std::uint32_t index) {
  const auto found = folder.sides.find(side);
  if (found == folder.sides.end()) return std::nullopt;
  const auto file = found->second.files.find(index);
  if (file == found->second.files.end()) return std::nullopt;
  return std::span<const std::uint8_t>(file->second.bytes);
}

}  // namespace fds
