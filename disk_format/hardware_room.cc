/*
 * Subtracts what each loader in kLoaders needs for a side's files from its empty room, then turns
 * a shortage into one warning sentence.
 */
#include "disk_format/hardware_room.h"

#include <vector>

#include "common/hex.h"

namespace fds {

hardware_room hardware_room_left(std::span<const std::uint16_t> sizes) {
  hardware_room room{};
  for (std::size_t k = 0; k < kLoaderCount; ++k) {
    std::int64_t left = kLoaders[k].empty_room();
    // May go below zero: one file of 61600 bytes leaves 61778 - 265 - 61600 = -87 for the first
    // loader.
    for (const std::uint16_t size : sizes) left -= kLoaders[k].per_file() + size;
    room[k] = left;
  }
  return room;
}

std::optional<std::string> hardware_room_warning(std::int32_t side, const hardware_room& room) {
  // The first loader has the least room and all take the same per file, so a side that fits it
  // fits the others.
  if (room[0] >= 0) return std::nullopt;
  std::vector<std::string> refused;
  std::string fits;
  for (std::size_t k = 0; k < kLoaderCount; ++k) {
    if (room[k] < 0) {
      refused.push_back(std::string(kLoaders[k].name) + " (by " + hex_and_decimal(-room[k]) +
                        " bytes)");
    } else {
      fits += fits.empty() ? "; it fits " : " and ";
      fits += kLoaders[k].name;
    }
  }
  std::string too_long;
  for (std::size_t k = 0; k < refused.size(); ++k) {
    too_long += k == 0 ? "" : k + 1 == refused.size() ? " and for " : ", for ";
    too_long += refused[k];
  }
  return "side " + hex_text(static_cast<std::uint32_t>(side)).str() +
         " would not fit on real hardware: too long for " + too_long + fits;
}

}  // namespace fds
