#include "expander/run.h"

#include <algorithm>
#include <array>
#include <istream>
#include <new>
#include <optional>
#include <ostream>

#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"
#include "common/whole_file.h"
#include "expander/disk_layout.h"
#include "expander/side_rewriter.h"
#include "expansion_list/expansion_list.h"

namespace fds {
namespace {

// Prints the prompt and reads one word into `reply`, which keeps its value
// when the input ends first.
void ask(std::istream& in, std::ostream& out, const char* prompt, std::string& reply) {
  out << prompt << std::flush;
  std::string word;
  if (in >> word) reply = std::move(word);
}

// Only a reply read as the decimal number 1 says yes.
bool ask_yes(std::istream& in, std::ostream& out, const char* prompt) {
  out << prompt << std::flush;
  int answer = 0;
  return (in >> answer) && answer == 1;
}

struct answers {
  std::string origfile = kDefaultSource;
  std::string expandfile = kDefaultCopy;
  std::string direct = kDefaultList;
  bool header_wanted = false;
};

// The expansion itself, once the dialogue is done.
class expansion {
 public:
  expansion(std::ostream& out, run_files& files, const answers& replies)
      : out_(out), files_(files), replies_(replies) {}

  void run() {
    const std::uint64_t length = files_.open_source(file_name(replies_.origfile));
    if (length > kLargestImage.bytes) throw too_large(replies_.origfile, kLargestImage.text);
    files_.open_copy(file_name(replies_.expandfile), replies_.origfile, replies_.direct);

    out_ << hex(length) << "\n";
    image_geometry geometry = inspect_image(static_cast<std::uint32_t>(length),
                                            files_.read_source(0, 1), replies_.origfile);
    out_ << (geometry.header_by_length ? "Header found.\n" : "No header found.\n");
    geometry = with_short_side(geometry,
                               files_.read_source(geometry.next_side_start(), kDiskInfoMarkLength));
    out_ << "Disks left:" << hex(static_cast<std::uint32_t>(geometry.side_count)) << "\n";

    if (geometry.header_in || replies_.header_wanted) {
      files_.write_copy(make_image_header(geometry.side_count));
    }
    for (std::int32_t side = 1; side <= geometry.side_count; ++side) {
      expand_side(side, side_start(side, geometry.header_in), length);
      check_console();
    }
    // Nobody may have read a line of the run: then no copy either.
    out_ << std::flush;
    check_console();
    files_.finish_copy();
  }

 private:
  // Each lookup's console line and every refusal come in the order of a walk
  // that looks a file up, reads its header block, checks its new size and
  // reads its data, file after file.
  void expand_side(std::int32_t side, std::uint64_t start, std::uint64_t length) {
    std::span<const std::uint8_t> bytes = files_.read_source(start, kSideLength);
    side_layout layout = read_side(bytes);
    if (!layout.complete() && start + bytes.size() < length) {
      // The files reach beyond the side: such a side cannot fit, but the
      // refusal says by how much.
      bytes = files_.read_source(start, kLongestWalk);
      layout = read_side(bytes);
    }
    const std::optional<missing_part>& missing = layout.missing;
    const auto missing_at = [&missing](side_part part, std::uint32_t index) {
      return missing && missing->part == part && missing->file_index == index;
    };
    if (missing_at(side_part::side_head, 0)) throw past_end(side, *missing, start, length);

    const side_sizes listed = layout.file_count > 0 ? list().section(side) : side_sizes();
    for (std::uint32_t index = 0; index < layout.file_count; ++index) {
      std::uint32_t size = kNotListed;
      if (const std::optional<std::uint32_t> found = listed.find(index)) {
        size = *found;
        print_found(index, size);
      }
      if (missing_at(side_part::file_header, index)) throw past_end(side, *missing, start, length);
      new_sizes_[index] = grown_size(side, index, size, layout.files[index].stored_size);
      if (missing_at(side_part::file_data, index)) throw past_end(side, *missing, start, length);
    }
    rewrite_side(side, layout, bytes, std::span(new_sizes_).first(layout.file_count), side_);
    out_ << "DONE ALL FILES ON ONE SIDE.\n";
    files_.write_copy(side_);
  }

  // "ID FOUND:<index> Size:<size>", put together in place and written at once.
  void print_found(std::uint32_t index, std::uint32_t size) {
    char line[48];
    char* end = line;
    const auto put = [&end](std::string_view text) {
      end = std::copy(text.begin(), text.end(), end);
    };
    put("ID FOUND:");
    put(hex(index).view());
    put(" Size:");
    put(hex(size).view());
    put("\n");
    out_.write(line, end - line);
  }

  // The list, read at the first file looked up and never before: a run whose
  // sides hold no files never needs it.
  const expansion_list& list() {
    if (!list_) list_.emplace(replies_.direct, files_.read_list(file_name(replies_.direct)));
    return *list_;
  }

  // A reply used as a file name; a NUL byte would name a shorter file.
  static const std::string& file_name(const std::string& reply) {
    if (reply.find('\0') != std::string::npos) {
      throw error("Bad file name \"" + shown(reply) + "\": a file name cannot hold a NUL byte");
    }
    return reply;
  }

  // The console that has failed (a closed pipe, a full disk) stops the run.
  void check_console() {
    if (!out_) throw console_failed();
  }

  std::ostream& out_;
  run_files& files_;
  const answers& replies_;
  std::optional<expansion_list> list_;
  std::array<std::uint16_t, kLargestFileCount> new_sizes_{};
  std::array<std::uint8_t, kSideLength> side_{};  // the copy's side being built
};

}  // namespace

int run(std::istream& in, std::ostream& out, run_files& files) {
  try {
    answers replies;
    out << "Vantrel.\n";
    ask(in, out, "Original game file:", replies.origfile);
    ask(in, out, "Expand copy of game file as:", replies.expandfile);
    ask(in, out, "List of files to be expanded:", replies.direct);
    replies.header_wanted =
        ask_yes(in, out, "Add .fds header if not on original (1=yes, anything else=no)?");
    expansion(out, files, replies).run();
    out << "Original game expanded.\n";
    return 0;
  } catch (const std::bad_alloc&) {
    out << kOutOfMemory << "\n";
    return 1;
  } catch (const error& failure) {
    out << failure.what() << "\n";
    return 1;
  }
}

}  // namespace fds
