/*
 * Builds the complete plan of a side from its walked layout and the sizes asked for its files,
 * reporting refusals as values in the plan. One plan_side overload settles which sizes apply and
 * passes them to the other, which judges each counted file, sums the content length and prepares
 * every possible refusal. find_first_refusal then picks the one that comes first in the walk, so
 * it has to run after all of them are set. The lookup count it leaves decides which listed entries
 * are reported as found.
 */
#include "disk_format/side_plan.h"

#include <string>
#include <utility>

#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_format/file_folder.h"

namespace fds {
namespace {

std::string file_label(std::int32_t side, std::uint32_t index) {
  return "Side " + hex_text(static_cast<std::uint32_t>(side)) + ", file " + hex_text(index);
}

// ", with the 2 files behind them it carries (SONG0, SONG1),", or nothing.
std::string carried_names(const std::vector<carried_file>& carried) {
  if (carried.empty()) return "";
  std::string names;
  for (const carried_file& file : carried) {
    if (!names.empty()) names += ", ";
    std::string name(file.name.begin(), file.name.end());
    // For a name of spaces only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole name is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    names += shown(name);
  }
  const std::size_t count = carried.size();
  // Hex and decimal look the same below ten, so only larger counts are shown in both forms.
  const std::string files = count == 1
                                ? "file"
                                : (count < 10 ? hex_text(count).str()
                                              : hex_and_decimal(static_cast<std::int64_t>(count))) +
                                      " files";
  return ", with the " + files + " behind them it carries (" + names + "),";
}

// The first refusal of a walk over the side, in the expander's order, and how
// many lookups come before it.
void find_first_refusal(side_plan& plan) {
  const std::optional<missing_part>& missing = plan.layout.missing;
  const auto missing_at = [&missing](side_part part, std::uint32_t index) {
    return missing && missing->part == part && missing->file_index == index;
  };
  const auto refuse = [&plan](const std::optional<error>& refusal, std::size_t lookups) {
    plan.refusal = refusal;
    plan.lookups = lookups;
  };
  if (missing_at(side_part::side_head, 0)) return refuse(plan.past_end, 0);
  if (plan.list_refusal) return refuse(plan.list_refusal, 0);
  for (std::uint32_t index = 0; index < plan.layout.file_count; ++index) {
    // The lookup comes before the header block, so file 2 lacking its header makes 3 lookups. Such
    // a file has no entry in plan.files, so this test must precede the indexing below.
    if (missing_at(side_part::file_header, index)) return refuse(plan.past_end, index + 1);
    if (plan.files[index].refusal) return refuse(plan.files[index].refusal, index + 1);
    if (missing_at(side_part::file_data, index)) return refuse(plan.past_end, index + 1);
  }
  if (plan.overflow) return refuse(plan.overflow, plan.layout.file_count);
  plan.lookups = plan.layout.file_count;
}

}  // namespace

size_verdict judge_size(std::int32_t side, std::uint32_t index, std::uint32_t listed,
                        std::uint16_t stored) {
  size_verdict verdict{stored, std::nullopt};
  // The marker is an ordinary number, so it must be caught before the comparisons, which would
  // treat it as a real size.
  if (listed == kNotListed) return verdict;
  if (listed < stored) {
    verdict.refusal =
        error(file_label(side, index) + ": listed size " + hex_and_decimal(listed) +
              " is below the stored size " + hex_and_decimal(stored) + "; files can only grow");
  } else if (listed > kLargestFileSize) {
    verdict.refusal =
        error(file_label(side, index) + ": listed size " + hex_and_decimal(listed) + " is above " +
              hex_and_decimal(kLargestFileSize) +
              ", the largest size a file can have (stored size " + hex_and_decimal(stored) + ")");
  } else {
    // The cast loses nothing: here `listed` lies between the stored size and kLargestFileSize.
    verdict.new_size = static_cast<std::uint16_t>(listed);
  }
  return verdict;
}

std::vector<std::uint16_t> side_plan::file_sizes() const {
  std::vector<std::uint16_t> sizes;
  sizes.reserve(files.size() + layout.carried.size());
  for (const planned_file& file : files) sizes.push_back(file.new_size);
  for (const carried_file& file : layout.carried) sizes.push_back(file.size);
  return sizes;
}

side_plan plan_side(std::int32_t side, side_layout layout, const section_reading& listing,
                    std::uint64_t side_start, std::uint64_t image_length) {
  side_plan plan;
  plan.side = side;
  plan.layout = std::move(layout);
  plan.list_refusal = listing.refusal;
  plan.files.reserve(plan.layout.files.size());
  plan.content_length = kSideHeadLength;
  for (std::uint32_t index = 0; index < plan.layout.files.size(); ++index) {
    const file_layout& file = plan.layout.files[index];
    planned_file planned;
    planned.index = index;
    planned.stored_size = file.stored_size;
    planned.listed = listing.sizes.find(index);
    // A missing entry and a listed marker are judged alike; only planned.listed keeps them apart.
    size_verdict verdict =
        judge_size(side, index, planned.listed.value_or(kNotListed), file.stored_size);
    planned.new_size = verdict.new_size;
    planned.refusal = std::move(verdict.refusal);
    // Refusal is tested first because a refused file holds its stored size and would otherwise
    // count as kept.
    planned.verdict = planned.refusal                          ? file_verdict::refused
                      : planned.new_size > planned.stored_size ? file_verdict::grows
                                                               : file_verdict::kept;
    // Summed in 64 bits, since the total may far exceed a side: data of 65535, 65535 and 32 bytes
    // gives 58 + 3 * 17 + 131102 = 131211, which is 65711 too many.
    plan.content_length += kFileBlocksLength + std::uint64_t{planned.new_size};
    plan.files.push_back(std::move(planned));
  }
  for (const carried_file& file : plan.layout.carried) {
    plan.content_length += kFileBlocksLength + std::uint64_t{file.size};
  }
  if (plan.layout.missing) {
    plan.past_end = past_end(side, *plan.layout.missing, side_start, image_length);
  } else if (plan.content_length > kSideLength) {
    plan.overflow =
        error("Side " + hex_text(static_cast<std::uint32_t>(side)) + " does not fit: its files" +
              carried_names(plan.layout.carried) + " need " +
              hex_and_decimal(static_cast<std::int64_t>(plan.content_length - kSideLength)) +
              " bytes more than a side holds, " + hex_and_decimal(kSideLength) + " bytes");
  }
  find_first_refusal(plan);
  // A layout cut short lacks some sizes, so room and load ranges are judged only for a complete
  // one.
  if (!plan.layout.missing) {
    const std::vector<std::uint16_t> sizes = plan.file_sizes();
    plan.hardware = hardware_room_left(sizes);
    plan.hardware_warning = hardware_room_warning(side, plan.hardware);
    plan.load_warnings =
        load_range_warnings(side, plan.layout.boot_file_code, plan.layout.files,
                            std::span<const std::uint16_t>(sizes).first(plan.files.size()));
  }
  // Asks the listing rather than plan.files, because the last lookup may be for a file without a
  // header block. Entries beyond the refusal, or beyond the side's file count, are left out.
  for (std::uint32_t index = 0; index < plan.lookups; ++index) {
    if (const std::optional<std::uint32_t> listed = listing.sizes.find(index)) {
      plan.found.push_back({index, *listed});
    }
  }
  return plan;
}

side_plan plan_side(std::int32_t side, side_layout layout, const size_sources& sources,
                    std::uint64_t side_start, std::uint64_t image_length) {
  // Works on a copy, so the merge can take it over while the caller's folder reading stays intact.
  section_reading listing = sources.folder ? *sources.folder : section_reading();
  if (layout.file_count > 0 && sources.list) {
    const section_reading listed = sources.list().read_section(side);
    listing = sources.folder ? merge_readings(std::move(listing), listed) : listed;
  }
  return plan_side(side, std::move(layout), listing, side_start, image_length);
}

}  // namespace fds
