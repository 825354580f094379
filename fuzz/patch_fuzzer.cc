// Any BPS actions over any source: the tool's applier makes the target the
// actions make byte by byte, as the format describes them, and as the
// applier written apart from the tool makes it, in no more pieces than the
// patch has actions, whether its copies come from the bytes its writer holds
// or are followed back through the pieces (a window of a few bytes); actions
// that reach outside what they may are refused, never run. The tool's own BPS and IPS patches
// from that source to that target apply back to it.
//
// The source's bytes also edit a disk image, three bytes to an edit (an
// offset among the side's files and a value), on each dump: with its image
// header and without. IPS patches of the edits, the tool's own for each dump
// and one from elsewhere that adds the header, are applied to both dumps:
// the tool makes none across a header change and none its own original
// would refuse, a refusal of a patch always gives the advice, the advice
// never points at a dump the patch breaks a side of, and a patch that adds
// the header is refused on the dump that has one, unless it makes the same
// image there or breaks a side of the dump it is for.
//
// The actions' bytes, read as a UPS patch's hunks over the source, make what
// XORing each hunk in makes, or are refused where a hunk runs past both ends
// or into the checksums; applied backwards to what they make, they give the
// source or are refused. The tool's own UPS patch applies both ways.
//
// The input (see fuzzing::patch_input in fuzz/fuzz_input.h): the source's
// length and bytes, then actions of four bytes each, a TargetRead's bytes
// behind its four.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "fuzz/fuzz_input.h"
#include "patch_format/patch.h"
#include "patch_format/ups.h"
#include "tests/support/image_builder.h"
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

// An IPS patch applied to an image: the image, and the warning; or the
// refusal.
struct ips_outcome {
  bool refused = false;
  std::string said;
  bytes image;
};
ips_outcome ips_applied(const bytes& patch, const bytes& image) {
  try {
    const fds::applied_patch applied =
        fds::run_patch(patch, image, "p.ips", "game.fds", [] { return 0U; });
    return {false, applied.warning, applied.image.joined([] { return fds::error("too long"); })};
  } catch (const fds::error& e) {
    return {true, e.what(), {}};
  }
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool has_header(const bytes& image) {
  return image.size() >= 4 && image[0] == 'F' && image[1] == 'D' && image[2] == 'S' &&
         image[3] == 0x1A;
}

// The patch on `image`: refused only with the advice, and on the image the
// advice names, neither refused nor breaking a side.
ips_outcome judged(const bytes& patch, const bytes& image) {
  const ips_outcome got = ips_applied(patch, image);
  if (!got.refused) return got;
  const bool drop = has(got.said, "make that image with expander --no-header game.fds FIXED");
  const bool add = has(got.said, "make that image with expander --header game.fds FIXED");
  fuzzing::require(drop || add, "an IPS patch is refused only with the advice: " + got.said);
  bytes advised;
  if (drop) {
    advised.assign(image.begin() + 16, image.end());
  } else {
    advised = test_support::image_header(1);
    advised.insert(advised.end(), image.begin(), image.end());
  }
  const ips_outcome there = ips_applied(patch, advised);
  fuzzing::require(!there.refused && there.said.empty(),
                   "the advice points at an image the patch leaves whole: " + there.said);
  return got;
}

void check_ips_across_dumps(const bytes& edits) {
  const bytes bare = test_support::build_image({test_support::small_three_files()}, false);
  const bytes headered = test_support::build_image({test_support::small_three_files()}, true);
  bytes bare_copy = bare;
  bytes headered_copy = headered;
  for (std::size_t i = 0; i + 3 <= edits.size() && i < 3 * 16; i += 3) {
    const std::size_t at = static_cast<std::size_t>(edits[i] << 8 | edits[i + 1]) % 512;
    bare_copy[at] = edits[i + 2];
    headered_copy[at + 16] = edits[i + 2];
  }
  bytes added = test_support::image_header(1);
  added.insert(added.end(), bare_copy.begin(), bare_copy.end());
  const struct {
    const bytes& original;
    const bytes& copy;
  } pairs[] = {{bare, bare_copy}, {headered, headered_copy}, {bare, added}};
  for (const auto& pair : pairs) {
    bytes made;
    try {
      made = fds::make_patch(fds::patch_format::ips, pair.original, pair.copy, "copy.fds", nullptr);
    } catch (const fds::error& e) {
      fuzzing::require(has(e.what(), "make a .bps patch"),
                       std::string("a refusal names the way out: ") + e.what());
      continue;
    }
    fuzzing::require(has_header(pair.original) == has_header(pair.copy),
                     "no IPS patch across a header change");
    const ips_outcome home = ips_applied(made, pair.original);
    fuzzing::require(!home.refused && home.image == pair.copy,
                     "the tool's own IPS patch applies to its original: " + home.said);
    judged(made, bare);
    judged(made, headered);
  }
  // From elsewhere: the header added.
  const bytes across = test_support::reference_make_ips(bare, added);
  const ips_outcome for_bare = judged(across, bare);
  const ips_outcome on_headered = judged(across, headered);
  if (!on_headered.refused && has_header(bare_copy) == false) {
    fuzzing::require(!for_bare.said.empty() || for_bare.image == on_headered.image,
                     "a patch that adds the header is refused on the dump that has one");
  }
}

// Any bytes as a UPS patch's hunks over `source`, for a target of
// `target_size` bytes.
void check_ups_hunks(const bytes& source, const bytes& hunks, std::size_t target_size) {
  bytes target(source.begin(),
               source.begin() + static_cast<std::ptrdiff_t>(std::min(source.size(), target_size)));
  target.resize(target_size, 0);
  const std::size_t reach = std::max(source.size(), target_size);
  std::size_t i = 0;
  bool sound = true;
  // A number as UPS spells it; nothing for one too long for this model.
  const auto number = [&]() -> std::optional<std::uint64_t> {
    std::uint64_t value = 0;
    std::uint64_t shift = 1;
    for (int length = 0; i < hunks.size() && length < 8; ++length) {
      const std::uint8_t x = hunks[i++];
      value += (x & 0x7F) * shift;
      if (x & 0x80) return value;
      shift <<= 7;
      value += shift;
    }
    return std::nullopt;
  };
  std::uint64_t at = 0;
  while (sound && i < hunks.size()) {
    const std::size_t before = i;
    const std::optional<std::uint64_t> pass = number();
    if (!pass) {
      if (i - before == 8) return;  // a long number: the tool's own bounds decide
      sound = false;                // it runs into the checksums
      break;
    }
    if (at > reach || *pass > reach - at) {
      sound = false;
      break;
    }
    at += *pass;
    for (;;) {
      if (i == hunks.size()) {
        sound = false;
        break;
      }
      const std::uint8_t x = hunks[i++];
      if (x == 0) break;
      if (at >= reach) {
        sound = false;
        break;
      }
      if (at < target_size) target[at] ^= x;
      ++at;
    }
    ++at;
  }
  const bytes patch = test_support::ups_patch(source.size(), target_size, hunks, source, target);
  if (!sound) {
    fuzzing::require(refused(patch, source), "UPS hunks past both ends are refused");
    return;
  }
  fuzzing::require(applied(patch, source, "the tool takes UPS hunks within both ends") == target,
                   "the tool's UPS applier makes what the hunks' XOR makes");
  if (test_support::reference_crc32(source) == test_support::reference_crc32(target)) return;
  try {
    fuzzing::require(fds::apply_patch(patch, target, "p.ups", "game.fds") == source,
                     "a UPS patch applied backwards gives its source or is refused");
  } catch (const fds::error&) {
    // Hunks past the target's end, lost forwards, leave the way back wrong.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::patch_input input;
  if (!fuzzing::decode_patch({data, size}, &input)) return 0;
  check_ips_across_dumps(input.source);
  const modelled m = model(input);
  check_ups_hunks(input.source, m.actions, m.target.size());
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
  for (const fds::patch_format format :
       {fds::patch_format::bps, fds::patch_format::ips, fds::patch_format::ups}) {
    bytes made;
    try {
      const auto checksums = [&] {
        return fds::image_checksums{test_support::reference_crc32(input.source),
                                    test_support::reference_crc32(m.target)};
      };
      made = format == fds::patch_format::ups
                 ? fds::make_ups(input.source, m.target, "game.fds", "copy.fds", checksums)
                 : fds::make_patch(format, input.source, m.target, "copy.fds", checksums);
    } catch (const fds::error&) {
      // An IPS patch cannot make a target shorter than its source.
      fuzzing::require(format == fds::patch_format::ips && m.target.size() < input.source.size(),
                       "a patch is made wherever its format can say the target");
      continue;
    }
    fuzzing::require(applied(made, input.source, "the tool takes its own patch") == m.target,
                     "the tool's own patch applies back to the target");
    if (format == fds::patch_format::ups) {
      fuzzing::require(test_support::reference_apply_ups(made, input.source) == m.target,
                       "the applier written apart takes the tool's UPS patch");
      fuzzing::require(
          applied(made, m.target, "the tool's UPS patch applies backwards") == input.source,
          "the tool's UPS patch applied to its target gives its source");
    }
  }
  return 0;
}
