// BPS, IPS and UPS patches as their published descriptions define them, written
// apart from the tool's own code and sharing none of it, its CRC-32 included:
// an applier of each format to hold the tool's patches against, and the
// pieces a test writes a patch from by hand.
#ifndef TESTS_SUPPORT_REFERENCE_PATCH_H_
#define TESTS_SUPPORT_REFERENCE_PATCH_H_

#include <cstdint>
#include <optional>
#include <string>

#include "tests/support/files.h"

namespace test_support {

// CRC-32 a bit at a time: reflected polynomial EDB88320, starting from and
// ending with an xor of FFFFFFFF.
std::uint32_t reference_crc32(const bytes& data);

// The target, or nothing when the patch is not a BPS patch for `source`,
// breaks a rule of the format or fails any of its three checksums.
std::optional<bytes> reference_apply_bps(const bytes& patch, const bytes& source);

// The target, or nothing when the patch is not a well-formed IPS patch.
std::optional<bytes> reference_apply_ips(const bytes& patch, const bytes& source);

// The target, or nothing when the patch is not a UPS patch from `source`
// (read forwards only), breaks a rule of the format or fails any of its
// three checksums.
std::optional<bytes> reference_apply_ups(const bytes& patch, const bytes& source);

// A whole UPS patch: "UPS1", the sizes given, `hunks` as given, then the
// CRC-32 of `source`, of `target` and of the bytes before it.
bytes ups_patch(std::uint64_t source_size, std::uint64_t target_size, const bytes& hunks,
                const bytes& source, const bytes& target);

// An IPS patch from `source` to `target`, no shorter, that no check stands
// before: a plain record for each run of bytes that differ or lie past the
// source's end, as any tool may write one.
bytes reference_make_ips(const bytes& source, const bytes& target);

// The IPS records of a patch, by offset and length (0 for a run record), for
// tests of where records start. Nothing when it is no well-formed patch.
struct ips_record {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;  // 0: a run
  std::uint32_t run = 0;     // a run's count
};
std::optional<std::vector<ips_record>> ips_records(const bytes& patch);

// A BPS number, as the format spells it.
bytes bps_number(std::uint64_t value);
// A BPS action: its kind (0 SourceRead, 1 TargetRead, 2 SourceCopy,
// 3 TargetCopy) and length.
bytes bps_action(int kind, std::uint64_t length);
// A SourceCopy or TargetCopy's move of its relative offset.
bytes bps_move(std::int64_t move);
// A whole BPS patch: the header, `actions` as given, the three checksums.
bytes bps_patch(const bytes& source, const bytes& target, const bytes& actions);

}  // namespace test_support

#endif  // TESTS_SUPPORT_REFERENCE_PATCH_H_
