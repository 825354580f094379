// Any BPS actions over any source: the tool's applier makes the target the
// actions make byte by byte, as the format describes them, and as the
// applier written apart from the tool makes it, in no more pieces than the
// patch has actions, whether its copies come from the bytes its writer holds
// or are followed back through the pieces (a window of a few bytes); actions
// that reach outside what they may are refused, never run. The tool's own BPS and IPS patches
// from that source to that target apply back to it.
//
// The input (see fuzzing::patch_input in fuzz/fuzz_input.h): the source's
// length and bytes, then actions of four bytes each, a TargetRead's bytes
// behind its four.
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "fuzz/fuzz_input.h"
#include "patch_format/patch.h"
#include "tests/support/reference_patch.h"

namespace {

using bytes = std::vector<std::uint8_t>;

// The longest target an input makes: long enough for runs and copies of
// several of the applier's 64 KiB blocks.
constexpr std::size_t kLongestTarget = std::size_t{512} << 10;

// What the actions make, byte by byte; `whole` is false when one of them
// reaches outside what it may, and the target then ends with room for that
// action, left zero, so that a patch says its length.
struct modelled {
  bytes target;
  bytes actions;  // the actions as a patch spells them
  bool whole = true;
};

modelled model(const fuzzing::patch_input& input) {
  modelled m;
  std::int64_t source_relative = 0;
  std::int64_t target_relative = 0;
  const auto& source = input.source;
  for (const fuzzing::patch_action& a : input.actions) {
    if (m.target.size() + a.length > kLongestTarget) break;
    const bytes spelled = test_support::bps_action(a.kind, a.length);
    const auto refuse = [&] {
      m.actions.insert(m.actions.end(), spelled.begin(), spelled.end());
      if (a.kind >= 2) {
        const bytes move = test_support::bps_move(a.move);
        m.actions.insert(m.actions.end(), move.begin(), move.end());
      }
      m.target.resize(m.target.size() + a.length, 0);
      m.whole = false;
    };
    switch (a.kind) {
      case 0:  // SourceRead
        if (m.target.size() + a.length > source.size()) {
          refuse();
          return m;
        }
        m.target.insert(m.target.end(),
                        source.begin() + static_cast<std::ptrdiff_t>(m.target.size()),
                        source.begin() + static_cast<std::ptrdiff_t>(m.target.size() + a.length));
        break;
      case 1:  // TargetRead
        m.target.insert(m.target.end(), a.bytes.begin(), a.bytes.end());
        break;
      case 2:  // SourceCopy
        source_relative += a.move;
        if (source_relative < 0 ||
            static_cast<std::uint64_t>(source_relative) + a.length > source.size()) {
          {
            refuse();
            return m;
          }
        }
        for (std::size_t i = 0; i < a.length; ++i) {
          m.target.push_back(source[static_cast<std::size_t>(source_relative++)]);
        }
        break;
      case 3:  // TargetCopy: each byte from one already made, overlapping what it makes
        target_relative += a.move;
        if (target_relative < 0 || static_cast<std::uint64_t>(target_relative) >= m.target.size()) {
          {
            refuse();
            return m;
          }
        }
        for (std::size_t i = 0; i < a.length; ++i) {
          m.target.push_back(m.target[static_cast<std::size_t>(target_relative++)]);
        }
        break;
    }
    m.actions.insert(m.actions.end(), spelled.begin(), spelled.end());
    if (a.kind == 1) m.actions.insert(m.actions.end(), a.bytes.begin(), a.bytes.end());
    if (a.kind >= 2) {
      const bytes move = test_support::bps_move(a.move);
      m.actions.insert(m.actions.end(), move.begin(), move.end());
    }
  }
  return m;
}

// What the tool's applier makes of the patch, or the sentence it refuses it
// with, as a property that fails.
bytes applied(const bytes& patch, const bytes& source, const char* what) {
  try {
    return fds::apply_patch(patch, source, "p.bps", "game.fds");
  } catch (const fds::error& e) {
    fuzzing::require(false, std::string(what) + ", but: " + e.what());
  }
  return {};
}

bool refused(const bytes& patch, const bytes& source) {
  try {
    fds::apply_patch(patch, source, "p.bps", "game.fds");
  } catch (const fds::error&) {
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::patch_input input;
  if (!fuzzing::decode_patch({data, size}, &input)) return 0;
  const modelled m = model(input);
  const bytes patch = test_support::bps_patch(input.source, m.target, m.actions);
  if (!m.whole) {
    fuzzing::require(refused(patch, input.source), "actions that reach outside are refused");
    return 0;
  }
  fuzzing::require(test_support::reference_apply_bps(patch, input.source) == m.target,
                   "the applier written apart makes the modelled target");
  fuzzing::require(applied(patch, input.source, "the tool's applier takes the patch") == m.target,
                   "the tool's applier makes the modelled target");
  const fds::applied_patch run = fds::run_patch(patch, input.source, "p.bps", "game.fds", [&] {
    return test_support::reference_crc32(input.source);
  });
  fuzzing::require(run.image.piece_count() <= input.actions.size(),
                   "an action adds at most one piece");
  for (const std::size_t window : {std::size_t{16}, std::size_t{4096}}) {
    try {
      fuzzing::require(run.image.joined([] { return fds::error("too long"); }, window) == m.target,
                       "the pieces written through a short window make the modelled target");
    } catch (const fds::error& e) {
      // Copies of copies chained too deep for the steps it may take.
      fuzzing::require(std::string(e.what()) == "too long", "only a chain too deep is refused");
    }
  }

  // The tool's own patches, made from the source to that target, give it back.
  if (m.target.size() > (std::size_t{64} << 10)) return 0;
  for (const fds::patch_format format : {fds::patch_format::bps, fds::patch_format::ips}) {
    bytes made;
    try {
      made = fds::make_patch(format, input.source, m.target, "copy.fds", [&] {
        return fds::image_checksums{test_support::reference_crc32(input.source),
                                    test_support::reference_crc32(m.target)};
      });
    } catch (const fds::error&) {
      // An IPS patch cannot make a target shorter than its source.
      fuzzing::require(format == fds::patch_format::ips && m.target.size() < input.source.size(),
                       "a patch is made wherever its format can say the target");
      continue;
    }
    fuzzing::require(applied(made, input.source, "the tool takes its own patch") == m.target,
                     "the tool's own patch applies back to the target");
  }
  return 0;
}
