// Any image with any list through the whole run: it ends with a refusal and
// no copy, or with a copy that is exactly what the sizes it reported give; a
// file that holds no disk side always with its refusal.
#include <algorithm>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>

#include "common/byte_source.h"
#include "disk_format/disk_layout.h"
#include "expander/looks_like_text.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/expansion_check.h"
#include "tests/support/expected_copy.h"
#include "tests/support/memory_files.h"
#include "tests/support/reference_lookup.h"

namespace {

// The sizes the run reported, by side: "ID FOUND:" lines before the n-th
// "DONE" line belong to side n.
test_support::listed_sizes reported_sizes(const std::string& console) {
  test_support::listed_sizes sizes;
  std::istringstream lines(console);
  std::string line;
  int side = 1;
  while (std::getline(lines, line)) {
    if (line == "DONE ALL FILES ON ONE SIDE.") ++side;
    const auto found = line.find("ID FOUND:");
    if (found == std::string::npos) continue;
    unsigned index = 0;
    unsigned size = 0;
    std::sscanf(line.c_str() + found, "ID FOUND:%x Size:%x", &index, &size);
    sizes.emplace(std::make_pair(side, static_cast<int>(index)), size);
  }
  return sizes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::rewrite_input input;
  if (!fuzzing::decode({data, size}, &input)) return 0;
  test_support::memory_files files;
  files.readable["game.fds"] = input.image;
  files.readable["expand.txt"] = input.list;
  const test_support::run_outcome r = test_support::run_in_memory(
      input.header_asked ? "game.fds copy.fds expand.txt 1" : "game.fds copy.fds expand.txt 0",
      files);
  const int status = r.status;
  const std::string& text = r.console;
  const bool success_line = text.ends_with("Original game expanded.\n");
  // A file that is no image by fdsinfo's test is refused as one, before any
  // list is read: as text where it reads as text, a name in the wrong place.
  fds::span_source source(input.image);
  if (!fds::is_disk_image(source)) {
    const std::size_t last_line =
        text.rfind('\n', text.size() - 2) + 1;  // 0 when it is the only one
    const std::span<const std::uint8_t> front(input.image.data(),
                                              std::min(input.image.size(), fds::kTextLook));
    const bool refused =
        !input.image.empty() && fds::looks_like_text(front)
            ? text.ends_with(  // behind the prompts, before any line about its length
                  "?Original game file game.fds is a text file, not a disk image\n")
            : text.compare(last_line, 18, "Not a disk image: ") == 0;
    fuzzing::require(status == 1 && refused,
                     "a file that holds no disk side was not refused as one");
  }
  if (status != 0) {
    fuzzing::require(status == 1, "exit status is neither 0 nor 1");
    fuzzing::require(!files.copy, "a refused run wrote a copy");
    fuzzing::require(!success_line, "a refused run reported success");
    return 0;
  }
  fuzzing::require(success_line, "a complete run did not say so");
  fuzzing::require(files.copy.has_value(), "a complete run wrote no copy");
  const std::string problem = test_support::check_expansion(input.image, input.header_asked,
                                                            reported_sizes(text), *files.copy);
  fuzzing::require(problem.empty(), problem);
  if (input.sides) {
    // The sizes by the slow scan of the list, the copy by the builder's own
    // description of the image.
    test_support::listed_sizes sizes;
    for (std::size_t side = 0; side < input.sides->size(); ++side) {
      for (std::size_t index = 0; index < (*input.sides)[side].files.size(); ++index) {
        const test_support::lookup_result found = test_support::reference_lookup(
            input.list, static_cast<std::int32_t>(side + 1), static_cast<std::int32_t>(index));
        fuzzing::require(found.kind != test_support::lookup_kind::bad_line,
                         "a run that read a bad line succeeded");
        if (found.kind == test_support::lookup_kind::listed) {
          sizes[{static_cast<int>(side + 1), static_cast<int>(index)}] =
              static_cast<std::uint32_t>(found.size);
        }
      }
    }
    fuzzing::require(*files.copy == test_support::expected_copy(
                                        *input.sides, input.header_in || input.header_asked, sizes),
                     "the copy is not the one the image's description gives");
  }
  return 0;
}
