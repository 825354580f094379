#include "expander/run.h"

#include <algorithm>
#include <array>
#include <istream>
#include <memory>
#include <new>
#include <optional>
#include <ostream>

#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_format/disk_layout.h"
#include "disk_format/file_folder.h"
#include "disk_format/qd_image.h"
#include "disk_format/side_plan.h"
#include "disk_format/side_rebuild.h"
#include "disk_format/side_rewriter.h"
#include "expander/answers.h"
#include "expander/looks_like_text.h"
#include "expansion_list/expansion_list.h"
#include "inspection/image_report.h"
#include "inspection/list_check.h"

namespace fds {
namespace {

// The copy whose header alone changes goes out from the source this many
// bytes at a time.
constexpr std::size_t kHeaderCopyPiece = std::size_t{1} << 20;

// A side of at most this many pieces is written piece by piece.
constexpr std::size_t kFewPieces = 8;

// The source image as the run's files read it.
class source_image : public byte_source {
 public:
  source_image(run_files& files, std::uint64_t length) : files_(files), length_(length) {}
  std::uint64_t size() const override { return length_; }
  std::span<const std::uint8_t> read(std::uint64_t offset, std::size_t length) override {
    return files_.read_source(offset, length);
  }

 private:
  run_files& files_;
  std::uint64_t length_;
};

// The expansion itself, once the dialogue is done.
class expansion {
 public:
  expansion(std::ostream& out, std::ostream& warnings, run_files& files, const run_request& request)
      : out_(out), warnings_(warnings), files_(files), request_(request) {}

  // What fdsinfo --check calls the list's problems, after a complete run
  // (the sides' own warnings are added to them): nothing when the list was
  // never read. The check is left out where the run's plans show it could
  // find nothing. It judges the list by itself, also where a folder gave sizes
  // too (the web page's run).
  check_findings list_problems(const image_geometry& geometry) {
    if (!list_) return {};
    if (!needs_full_check(sides_, *list_)) return {};
    std::vector<planned_side> by_list;
    if (request_.folder) by_list = planned_by_list(sides_, *list_, geometry);
    return find_list_problems(request_.folder ? by_list : sides_, *list_, /*verdicts=*/false);
  }

  void run() {
    const std::uint64_t length = files_.open_source(checked_name(request_.source));
    if (length > kLargestImage.bytes) throw too_large(request_.source, kLargestImage.text);
    refuse_text_source(length);
    if (request_.names_by_place) refuse_list_image();
    open_copy();
    if (request_.header_alone) {
      change_header(length);
      return;
    }

    out_ << hex_text(length) << "\n";
    image_geometry geometry = inspect_image(static_cast<std::uint32_t>(length),
                                            files_.read_source(0, 1), request_.source);
    out_ << (geometry.header_by_length ? "Header found.\n" : "No header found.\n");
    geometry = with_short_side(geometry,
                               files_.read_source(geometry.next_side_start(), kDiskInfoMarkLength));
    out_ << "Disks left:" << hex_text(static_cast<std::uint32_t>(geometry.side_count)) << "\n";
    // A picture, a ROM or a text is no image, whatever its length says:
    // refused as fdsinfo refuses it.
    source_image source(files_, length);
    // A .qd's first side starts with a disk information block too: it is
    // named for what it is, with the command that converts it.
    if (looks_like_qd(source)) throw qd_given(request_.source);
    if (!holds_a_disk_side(source, geometry)) throw no_disk_side(request_.source, geometry);

    using header_choice = run_request::header_choice;
    const bool header_out = request_.header == header_choice::add ||
                            (geometry.header_in && request_.header == header_choice::as_source);
    files_.reserve_copy((header_out ? kImageHeaderLength : 0) +
                        std::uint64_t{kSideLength} *
                            static_cast<std::uint32_t>(geometry.side_count));
    if (header_out) files_.write_copy(make_image_header(geometry.side_count));
    // A folder of files is listed before its first side, each side's folder
    // at its side: every side's, so that files for a side without counted
    // files are found too.
    if (request_.folder) {
      warn_ignored(files_.open_folder(checked_name(*request_.folder), geometry.side_count));
    }
    for (std::int32_t side = 1; side <= geometry.side_count; ++side) {
      expand_side(side, side_start(side, geometry.header_in), length);
      check_console();
    }
    files_.finish_copy();
    found_ = list_problems(geometry);
    for (const planned_side& side : sides_) {
      for (std::string& warning : plan_warnings(side)) side_warnings_.push_back(std::move(warning));
    }
    // The whole console text goes out before the copy takes its name: when
    // nobody reads it (a closed pipe, a full disk), there is no copy either.
    out_ << "Original game expanded.\n" << std::flush;
    check_console();
    files_.name_copy();
  }

  // The warnings: what the list check found, then the sides' own.
  check_findings take_found() { return std::move(found_); }
  std::vector<std::string> take_side_warnings() { return std::move(side_warnings_); }

 private:
  // The copy with the image header alone dropped or added. A source without
  // the header to drop, or with one already, gives a copy of the same bytes,
  // and the line says so; sides cut short stay so.
  void change_header(std::uint64_t length) {
    image_geometry geometry = inspect_image(static_cast<std::uint32_t>(length),
                                            files_.read_source(0, 1), request_.source);
    geometry = with_short_side(geometry,
                               files_.read_source(geometry.next_side_start(), kDiskInfoMarkLength));
    source_image source(files_, length);
    if (!holds_a_disk_side(source, geometry)) throw no_disk_side(request_.source, geometry);

    const bool add = request_.header == run_request::header_choice::add;
    const bool changes = add != geometry.header_in;
    const std::uint64_t from = changes && !add ? kImageHeaderLength : 0;
    const std::uint64_t copy_length = length - from + (changes && add ? kImageHeaderLength : 0);
    files_.reserve_copy(copy_length);
    if (changes && add) files_.write_copy(make_image_header(geometry.side_count));
    for (std::uint64_t at = from; at < length; at += kHeaderCopyPiece) {
      files_.write_copy(files_.read_source(at, kHeaderCopyPiece));
    }
    files_.finish_copy();

    const std::string size = hex_and_decimal(static_cast<std::int64_t>(copy_length));
    if (!changes) {
      out_ << "The source image has " << (add ? "an image header already" : "no image header")
           << ": the copy is the same " << size << " bytes.\n";
    } else if (add) {
      out_ << "Added an image header for "
           << counted(static_cast<std::uint32_t>(geometry.side_count), "side", "sides")
           << ": the copy is " << size << " bytes.\n";
    } else {
      out_ << "Dropped the image header: the copy is " << size << " bytes.\n";
    }
    const std::uint64_t sides_length = length - (geometry.header_in ? kImageHeaderLength : 0);
    if (sides_length <
        std::uint64_t{kSideLength} * static_cast<std::uint32_t>(geometry.side_count)) {
      out_ << "The last side is cut short, and stays so in the copy: a run with an empty list pads "
              "every side to its ffdc (65500) bytes.\n";
    }
    out_ << std::flush;
    check_console();
    files_.name_copy();
  }

  // The side's plan decides everything before a byte of it is written: the
  // lookups' console lines come in the order of its walk, then its refusal
  // or its DONE line and its bytes.
  void expand_side(std::int32_t side, std::uint64_t start, std::uint64_t length) {
    source_image source(files_, length);
    walked_side walked = walk_side(source, start);
    size_sources sources;
    side_files from_folder;
    if (request_.folder) {
      from_folder = files_.read_folder_side(side, walked.layout, walked.bytes);
      warn_ignored(from_folder.ignored);
      sources.folder = &from_folder.reading;
    }
    // A folder alone (expander --files) has no list; with one named too, the
    // list gives the sizes of the files the folder does not change.
    if (!request_.folder || !request_.list.empty()) {
      sources.list = [this]() -> const expansion_list& { return list(); };
    }
    side_plan plan = plan_side(side, std::move(walked.layout), sources, start, length);
    // A side whose folder has a manifest is rebuilt from it. The room of the
    // other sides is looked up only for a side that does not fit, which the
    // run refuses: the walks move the source's window.
    std::optional<side_rebuild> rebuilt;
    if (from_folder.manifest && !plan.layout.missing && !from_folder.reading.refusal) {
      rebuilt = plan_rebuild(side, plan.layout, walked.bytes, *from_folder.manifest,
                             from_folder.manifest_path, {&from_folder.data, &from_folder.lengths});
      take_rebuild(plan, *rebuilt, [&] { return source_rooms(side, length); });
    }
    print_found(plan.found);
    if (plan.refusal) throw *plan.refusal;
    std::string not_a_disk_side = why_not_a_disk_side(walked.bytes);
    out_ << "DONE ALL FILES ON ONE SIDE.\n";
    // A side rebuilt from its manifest says what the rebuild did; one whose
    // files keep their places and fields says nothing more.
    if (rebuilt && rebuilt->restructured) {
      out_ << rebuild_summary(*rebuilt, plan.layout, walked.bytes) << ".\n";
    }
    if (request_.folder) {
      for (planned_file& file : plan.files) file.data = from_folder.data_of(file.index);
    }
    // A side that keeps its files as they are goes out as a few runs of the
    // source; one that changes more is built in place.
    if (rebuilt && rebuilt->restructured) {
      write_pieces(
          [&](const auto& take) { for_each_rebuilt_piece(*rebuilt, walked.bytes, take); },
          [&](std::span<std::uint8_t> out) { write_rebuilt_side(*rebuilt, walked.bytes, out); });
    } else {
      write_pieces([&](const auto& take) { for_each_piece(plan, walked.bytes, take); },
                   [&](std::span<std::uint8_t> out) { write_side(plan, walked.bytes, out); });
    }
    // The list check, should the list call for one, judges the side by the
    // same plan; the folder's data is not its business, and goes with the
    // side.
    for (planned_file& file : plan.files) file.data.reset();
    sides_.push_back({std::move(plan), std::move(not_a_disk_side)});
  }

  // A side given by `pieces` (which calls its argument with each piece in
  // order) goes out piece by piece when they are few, or is built in place
  // by `build`.
  template <typename Pieces, typename Build>
  void write_pieces(const Pieces& pieces, const Build& build) {
    std::size_t count = 0;
    pieces([&count](std::span<const std::uint8_t>) { ++count; });
    if (count <= kFewPieces) {
      pieces([this](std::span<const std::uint8_t> piece) { files_.write_copy(piece); });
    } else {
      build(files_.append_copy(kSideLength));
    }
  }

  // The room each side but `side` has in the source image, whose sides are
  // walked again.
  std::vector<side_room> source_rooms(std::int32_t side, std::uint64_t length) {
    source_image source(files_, length);
    const image_geometry geometry = inspect_image(static_cast<std::uint32_t>(length),
                                                  files_.read_source(0, 1), request_.source);
    const image_geometry whole = with_short_side(
        geometry, files_.read_source(geometry.next_side_start(), kDiskInfoMarkLength));
    std::vector<side_room> rooms = image_rooms(source, whole);
    std::erase_if(rooms, [side](const side_room& room) { return room.side == side; });
    return rooms;
  }

  // "ID FOUND:<index> Size:<size>" for each file found, put together in place
  // and written a few kilobytes at a time.
  void print_found(std::span<const list_entry> found) {
    constexpr std::size_t kLongestLine = 48;
    std::array<char, 4096> lines;
    char* end = lines.data();
    const auto put = [&end](std::string_view text) {
      end = std::copy(text.begin(), text.end(), end);
    };
    for (const list_entry& entry : found) {
      if (static_cast<std::size_t>(lines.data() + lines.size() - end) < kLongestLine) {
        out_.write(lines.data(), end - lines.data());
        end = lines.data();
      }
      put("ID FOUND:");
      put(hex_text(entry.index).view());
      put(" Size:");
      put(hex_text(entry.size).view());
      put("\n");
    }
    out_.write(lines.data(), end - lines.data());
  }

  // The list, read at the first file looked up and never before: a run whose
  // sides hold no files never needs it.
  const expansion_list& list() {
    if (!list_) list_.emplace(request_.list, files_.read_list(checked_name(request_.list)));
    return *list_;
  }

  // Entries of the folder of files left alone, one line each on standard
  // error: standard output stays the run's own.
  void warn_ignored(const ignored_entries& ignored) {
    std::string lines;
    for (const std::string& line : ignored_lines(ignored, *request_.folder)) {
      lines += "expander: ignored: " + line + "\n";
    }
    warnings_ << lines;
  }

  // The image where the list goes, on a command line: a list that is a disk
  // image is refused, by fdsinfo's test of an image, on the few bytes that
  // tell.
  void refuse_list_image() {
    if (request_.list.empty()) return;
    const std::unique_ptr<byte_source> list = files_.open_existing(checked_name(request_.list));
    if (list && is_disk_image(*list)) {
      throw error("LIST " + shown(request_.list) +
                  " is a disk image, not a list: the order is SOURCE COPY LIST");
    }
  }

  // The order of the names on this command line, as its usage line gives it.
  std::string order() const {
    if (request_.header_alone) {
      return request_.header == run_request::header_choice::add ? "--header SOURCE COPY"
                                                                : "--no-header SOURCE COPY";
    }
    return request_.folder ? "--files DIR SOURCE COPY" : "SOURCE COPY LIST";
  }

  // A source that is text (the list, a note) is no image, and most likely a
  // name in the wrong place: refused before a line about its header.
  void refuse_text_source(std::uint64_t length) {
    source_image source(files_, length);
    if (length == 0 || is_disk_image(source) ||
        !looks_like_text(files_.read_source(0, kTextLook))) {
      return;
    }
    const std::string what = shown(request_.source) + " is a text file, not a disk image";
    if (request_.names_by_place) throw error("SOURCE " + what + ": the order is " + order());
    throw error("Original game file " + what);
  }

  // The copy's name, checked before anything is read or written. Names
  // swapped on a command line: the list (or any other file) where the copy
  // goes, which is refused where it is neither empty nor a disk image, or is
  // a .qd; and SOURCE and COPY swapped, the copy's name holding the image the
  // source was expanded from, which the run would replace with the
  // expansion.
  void open_copy() {
    files_.open_copy(
        {checked_name(request_.copy), request_.source, request_.list, request_.names_by_place,
         [this] {
           const std::string copy_name = shown(request_.copy);
           const std::string what =
               copy_name + " is the image " + shown(request_.source) + " was expanded from: ";
           const std::string remove = "; remove " + copy_name + " first if it is meant";
           if (request_.names_by_place) {
             return error("COPY " + what + "the order is " + order() + remove);
           }
           return error("Copy " + what + "the original game file is asked for first" + remove);
         }});
  }

  // The console that has failed (a closed pipe, a full disk) stops the run.
  void check_console() {
    if (!out_) throw console_failed();
  }

  std::ostream& out_;
  std::ostream& warnings_;
  run_files& files_;
  const run_request& request_;
  std::optional<expansion_list> list_;
  std::vector<planned_side> sides_;         // each side's plan, for the list check
  check_findings found_;                    // by the list check
  std::vector<std::string> side_warnings_;  // by the sides' plans
};

}  // namespace

namespace {

// Runs `body`, which fills `ending` once the run is complete; a refusal or
// failure it throws ends the run there, and is what `ending` holds.
template <typename Body>
run_ending ending_of(Body body) {
  run_ending ending;
  try {
    body(ending);
  } catch (const std::bad_alloc&) {
    ending.out_of_memory = true;
  } catch (const error& failure) {
    ending.failure = failure;
  }
  return ending;
}

}  // namespace

run_ending expand(const run_request& request, std::ostream& out, std::ostream& warnings,
                  run_files& files) {
  return ending_of([&](run_ending& ending) {
    expansion expanded(out, warnings, files, request);
    expanded.run();
    ending.found = expanded.take_found();
    ending.side_warnings = expanded.take_side_warnings();
    // The check of what gave the sizes: the list, or the folder alone.
    ending.checked = request.list.empty() && request.folder ? *request.folder : request.list;
    ending.source = request.source;
  });
}

run_ending expand(std::istream& in, std::ostream& out, std::ostream& warnings, run_files& files) {
  run_request request;
  run_ending asked = ending_of([&](run_ending&) {
    out << "Vantrel.\n";
    ask(in, out, "Original game file:", request.source);
    ask(in, out, "Expand copy of game file as:", request.copy);
    ask(in, out, "List of files to be expanded:", request.list);
    if (ask_yes(in, out, "Add .fds header if not on original (1=yes, anything else=no)?")) {
      request.header = run_request::header_choice::add;
    }
  });
  if (asked.failure || asked.out_of_memory) return asked;
  return expand(request, out, warnings, files);
}

int run(const run_request& request, std::ostream& out, std::ostream& warnings, run_files& files) {
  return print_ending(expand(request, out, warnings, files), out, warnings);
}

int run(std::istream& in, std::ostream& out, std::ostream& warnings, run_files& files) {
  return print_ending(expand(in, out, warnings, files), out, warnings);
}

}  // namespace fds
