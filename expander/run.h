// One run of the expander: the dialogue, the inspection of the source image,
// the loop over its sides with the list's lookups and the console lines, and
// the closing line, over injected streams and files so that tests drive
// exactly what main drives; how the run ended is a value, which
// print_ending words.
#ifndef EXPANDER_RUN_H_
#define EXPANDER_RUN_H_

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "common/error.h"
#include "disk_format/file_folder.h"
#include "inspection/list_check.h"

namespace fds {

// The files a run touches. Every member throws fds::error when it cannot do
// its part; the run prints the message and ends with status 1.
// What the run asks of the copy's name: never the source image or the list
// itself; on a command line (`only_over_an_image`), never a file that holds
// bytes and is no disk image, or is a .qd; and never the image the source
// was expanded from, refused with what `expanded_from` makes.
struct copy_target {
  const std::string& name;
  const std::string& source;
  const std::string& list;  // empty when there is none
  bool only_over_an_image = false;
  std::function<error()> expanded_from;
};

class run_files {
 public:
  virtual ~run_files() = default;

  // Opens the source image and returns its length.
  virtual std::uint64_t open_source(const std::string& name) = 0;

  // Up to `length` bytes of the source image from `offset`, fewer only where
  // the image ends. The bytes stay valid until the next call.
  virtual std::span<const std::uint8_t> read_source(std::uint64_t offset, std::size_t length) = 0;

  // The regular file already under `name`, to be looked at before the run
  // reads or writes anything: nothing when there is none, when it is
  // something else (a folder, a device, a pipe) or cannot be opened. Links
  // are followed as open_copy follows them. Only the bytes asked for are read.
  virtual std::unique_ptr<byte_source> open_existing(const std::string& name) = 0;

  // Makes sure the copy can be written under its name without writing
  // anything there yet, as `copy` asks (on disk, the writer's rules:
  // disk_edge/output_file.h).
  virtual void open_copy(const copy_target& copy) = 0;

  // The copy will be `length` bytes long; a hint, called before the first
  // write_copy.
  virtual void reserve_copy(std::uint64_t length) { static_cast<void>(length); }

  // Adds bytes to the copy being written; nothing shows under its name yet.
  // `bytes` may lie in the span the last read_source returned.
  virtual void write_copy(std::span<const std::uint8_t> bytes) = 0;

  // Adds `length` bytes to the copy, which the caller fills before its next
  // call: a side built in place.
  virtual std::span<std::uint8_t> append_copy(std::size_t length) = 0;

  // The whole expansion list.
  virtual std::vector<std::uint8_t> read_list(const std::string& name) = 0;

  // Opens the folder of the image's files named `name`, as fdsinfo --extract
  // writes it, for an image of `side_count` sides, and lists its side
  // folders without reading a file: its refusal is thrown. Returns the
  // entries of its top left alone.
  virtual ignored_entries open_folder(const std::string& name, std::int32_t side_count) = 0;

  // What the folder opened gives for side `side`, whose walk gave `layout`
  // over `side_bytes`: the side's folder listed and its .bin files read.
  virtual side_files read_folder_side(std::int32_t side, const side_layout& layout,
                                      std::span<const std::uint8_t> side_bytes) = 0;

  // Completes the copy: every byte written, its mode given, the source
  // checked to be as it was when opened. Nothing shows under its name yet.
  virtual void finish_copy() = 0;

  // Puts the finished copy in place under the name given to open_copy: the
  // last step of a run, after its closing line. A copy that never gets its
  // name leaves nothing behind.
  virtual void name_copy() = 0;
};

// The names a run starts with; each one is replaced by a reply unless the
// input ends before that reply.
inline constexpr char kDefaultSource[] = "braskj.fds";
inline constexpr char kDefaultCopy[] = "brask_exp.fds";
inline constexpr char kDefaultList[] = "expand.txt";

// What a run expands: the answers of the dialogue, or a command line's.
struct run_request {
  std::string source = kDefaultSource;
  std::string copy = kDefaultCopy;
  std::string list = kDefaultList;
  // The new sizes and contents from a folder of files. With an empty `list`
  // the folder says all (expander --files); with a list too, the list gives
  // the sizes of the files the folder does not hold (the web page).
  std::optional<std::string> folder;
  enum class header_choice { as_source, add, leave_out };
  // as_source: the copy has a header when the source has one; add: always;
  // leave_out: never, even when the source has one.
  header_choice header = header_choice::as_source;
  // Names given by their place on a command line, where two are easily
  // swapped: a list that is a disk image, and a copy that would replace a
  // file that is no disk image, are refused before anything is read or
  // written. A source that is text, and a copy that holds the image the
  // source was expanded from, are refused either way; on a command line
  // their refusals name its order.
  bool names_by_place = false;
  // The copy is the source with its image header alone changed, as `header`
  // says (add or leave_out): no list, no side rewritten, every other byte as
  // it is.
  bool header_alone = false;
};

// How a run ended, for print_ending to word: complete, or stopped by a
// refusal or failure. The lines a run prints as it goes (the prompts, the
// image's lines, each file found) are on its console already.
struct run_ending {
  // The refusal or failure that ended the run.
  std::optional<error> failure;
  bool out_of_memory = false;
  // After a complete run: what the list check found, the sides' own
  // warnings, and the names fdsinfo --check takes (the list, or the folder
  // alone, and the source), for a list that does less than it seems to mean.
  check_findings found;
  std::vector<std::string> side_warnings;
  std::string checked;
  std::string source;

  bool warns() const {
    return found.unused > 0 || !found.problems.empty() || !side_warnings.empty();
  }
};

// The run without the dialogue: no prompts and no pause; `out` gets the lines
// the dialogue prints after its prompts.
run_ending expand(const run_request& request, std::ostream& out, std::ostream& warnings,
                  run_files& files);

// Runs the dialogue on `in` and `out`, then expand() on its answers.
run_ending expand(std::istream& in, std::ostream& out, std::ostream& warnings, run_files& files);

// The one place a run's ending is worded; returns the exit status: 0 after a
// complete run, 1 after a refusal or failure, whose message is the last line
// on `out`, its detail behind it on `warnings`. When `out` itself fails, the
// run ends with status 1 and no copy, and the caller says so where it can.
// After a complete run whose list does less than it seems to mean (what
// fdsinfo --check calls its problems), `warnings` gets a line for each,
// "expander: warning: ...", and a last one naming that check; standard output
// stays the dialogue's own. The caller of the dialogue pauses afterwards.
int print_ending(const run_ending& ending, std::ostream& out, std::ostream& warnings);

// expand(), then print_ending(): the status.
int run(const run_request& request, std::ostream& out, std::ostream& warnings, run_files& files);
int run(std::istream& in, std::ostream& out, std::ostream& warnings, run_files& files);

}  // namespace fds

#endif  // EXPANDER_RUN_H_
