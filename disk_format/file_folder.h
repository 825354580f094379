// A folder of a disk image's files, for a translator to edit: fdsinfo
// --extract writes it, expander --files reads it back.
//
//   DIR/side1/00-BOOT____.bin           counted file 0 of side 1: its data
//   DIR/side1/01-MAIN____.bin
//   DIR/side1/behind-00-SONG0___.bin    the first file behind the counted files
//   DIR/side1/behind-100-SONG____.bin   the 257th
//   DIR/side1000/00-BOOT____.bin
//
// N in sideN is the side number in decimal from 1; II is the file's index in
// two hexadecimal digits, as lists write it; KK is the file's place behind the
// counted files in hexadecimal, two digits or as many more as it takes; NAME
// is the file's 8-byte name with every byte outside A-Z a-z 0-9 - _ written as
// _. Read back, letter case does not matter: Side1/00-boot____.BIN is
// side1/00-BOOT____.bin.
//
// How a folder is read, side by side:
// - A counted file's .bin must bear the name --extract gives that file, so
//   that a folder from another image is not taken for this one's. It holds at
//   most FFFF bytes and at least the file's stored size: a shorter one would
//   lose the rest of the file, so zero bytes meant there must be written. One
//   that equals the stored data changes nothing; any other gives the file its
//   length as the new size and its bytes as the data.
// - A file behind the counted files is carried as it is: its .bin must be
//   that file, unchanged.
// - Refused: a side folder for a side the image lacks, a counted file's .bin
//   on a side without counted files or for an index the side lacks, a file
//   behind the counted files the side does not hold, two entries for one side
//   or one file, and anything named as a side folder or a .bin that is not a
//   plain folder or file (a symbolic link, a pipe, a device): it is never
//   followed or opened.
// - A side folder's files.txt (in any letter case) is the side's manifest
//   (disk_format/side_manifest.h): it is not named as ignored.
// - A side folder with a manifest is read through it (disk_format/
//   side_rebuild.h rebuilds the side): each line needs its .bin, named for the
//   line's index and name, and each counted file's .bin its line; a line for
//   an index the side does not hold adds a file, of any length up to FFFF,
//   and a held file without line and .bin is removed. A held file's .bin
//   keeps the rules above; one for a counted file that lies in free space
//   (a count above the real number of files) needs no line, as it has none.
// - Every other entry is left alone, and named as ignored.
//
// The pure part is here: names, and the judging of a folder's entries against
// a side's layout, entry by entry as a listing gives them, so that nothing
// needs to hold a whole listing (a side folder's manifest and the listing
// again through it in manifest_folder.cc). disk_edge/folder_on_disk.h reads
// a folder on disk with it; the web page's files, picked row by row, are a
// file_folder in memory.
#ifndef DISK_FORMAT_FILE_FOLDER_H_
#define DISK_FORMAT_FILE_FOLDER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "disk_format/disk_layout.h"
#include "disk_format/side_manifest.h"
#include "expansion_list/expansion_list.h"

namespace fds {

// The name a file's .bin gets: "02-MAIN____.bin", "behind-00-SONG0___.bin",
// "behind-100-SONG____.bin".
std::string folder_file_name(std::uint32_t index, std::span<const std::uint8_t> name);
std::string folder_behind_name(std::uint32_t order, std::span<const std::uint8_t> name);
// "side1", "side1000"
std::string folder_side_name(std::int32_t side);

// `inside` (as "side1/notes.txt") within the folder named `folder`, for
// messages: "files/side1/notes.txt".
std::string folder_path(const std::string& folder, const std::string& inside);

// What an entry of a folder is, as its folder lists it: a symbolic link is
// not followed.
enum class entry_kind { file, folder, link, pipe, device, socket, other };

// The refusal of `path` (as "side1/02-MAIN____.bin"), named as a side folder
// (`folder`) or as a .bin, that is a `kind` instead: "... is a pipe, not a
// file: only plain files are read".
error not_plain(const std::string& path, entry_kind kind, bool folder);

// Entries a folder holds that are left alone: the first kMostNamed of them
// by name, and how many more there are.
struct ignored_entries {
  static constexpr std::size_t kMostNamed = 100;
  std::string where;               // the folder that holds them, from the top: "side1", or ""
  std::vector<std::string> named;  // from the top, "side1/notes.txt", sorted
  std::uint64_t more = 0;

  void add(std::string path);
};

// The lines that name the ignored entries of the folder named `folder`, as
// "files/notes.txt is not a side folder or a .bin file of one".
std::vector<std::string> ignored_lines(const ignored_entries& ignored, const std::string& folder);

// The top of a folder, judged entry by entry for an image of `side_count`
// sides: which folder holds each side's files, what is left alone, and the
// first refusal by name (a side the image lacks, a side folder that is not a
// plain folder, two folders for one side).
class folder_top {
 public:
  explicit folder_top(std::int32_t side_count) : side_count_(side_count) {}

  // An entry of the folder's top, as its listing gives it.
  void take(const std::string& name, entry_kind kind);

  // The folder of each side that has one, by side number.
  const std::map<std::int32_t, std::string>& sides() const { return sides_; }
  const ignored_entries& ignored() const { return ignored_; }
  const std::optional<error>& refusal() const { return refusal_; }

 private:
  void refuse(const std::string& at, error why);

  std::int32_t side_count_;
  std::map<std::int32_t, std::string> sides_;
  ignored_entries ignored_;
  std::optional<error> refusal_;
  std::string refusal_at_;  // the name the refusal is about: the first by name wins
};

// What a folder gives for one side.
struct side_files {
  // The new size of every counted file that changes, as a list's section
  // gives sizes, or the side's refusal.
  section_reading reading;
  // The new data of those files, by index. Data that could never fit the side
  // (more than a side holds, in a side that is refused anyway) is not kept.
  std::map<std::uint32_t, std::vector<std::uint8_t>> data;
  ignored_entries ignored;
  // The side's manifest, when its folder has one, and its path for messages
  // ("files/side1/files.txt"); then the length of every .bin that gives new
  // data, whether `data` kept it or not, added files' among them.
  std::optional<side_manifest> manifest;
  std::string manifest_path;
  std::map<std::uint32_t, std::uint32_t> lengths;

  std::optional<std::span<const std::uint8_t>> data_of(std::uint32_t index) const;
};

// A .bin in a side's folder that names one of the side's files: one to read.
struct wanted_bin {
  std::string name;  // as the side's folder holds it
  bool behind = false;
  std::uint32_t index = 0;  // the counted file's index, or its place behind them
};

// One side's folder, named `folder_name` from the top ("side1"), judged
// against side `side`, whose walk gave `layout` over `side_bytes` (both must
// outlive it): first its entries as its listing gives them, which says what
// must be read; then each of those files as opened and read. Of several
// refusals, the one about the first entry by name is the side's.
class side_folder {
 public:
  side_folder(std::int32_t side, std::string folder_name, const side_layout& layout,
              std::span<const std::uint8_t> side_bytes);

  // True for the name of a side's manifest, in any letter case.
  static bool is_manifest(const std::string& name);
  // The side's manifest, read from `path` before the entries are taken: the
  // .bin files are judged against its lines. `refuse_manifest` takes the
  // refusal of one that cannot be read, or is not a plain file.
  void use_manifest(side_manifest manifest, std::string path);
  void refuse_manifest(const std::string& name, error why);
  // Said once every entry is taken: a line without its .bin is refused.
  void end_listing();

  // An entry of the side's folder, as listed: what it is and, for a file,
  // its length.
  void take(const std::string& name, entry_kind kind, std::uint64_t size);

  // The .bin files to read, in name order: none once something is refused.
  std::vector<wanted_bin> wanted() const;

  // A wanted .bin as it is once opened: true when its bytes are to be read
  // and given to take_bytes; false when it is refused (it is no plain file
  // any more, or no longer of a length it may have).
  bool accepts(const wanted_bin& bin, entry_kind kind, std::uint64_t size);
  void take_bytes(const wanted_bin& bin, std::span<const std::uint8_t> bytes);

  // A file picked for its place, whatever its name (the web page's): judged
  // as a .bin of that place would be, but for its name.
  void take_picked(const wanted_bin& bin, std::span<const std::uint8_t> bytes);

  bool refused() const { return files_.reading.refusal.has_value(); }
  side_files finish() && { return std::move(files_); }

 private:
  void refuse(const std::string& at, error why);
  std::string path(const std::string& name) const {
    return folder_name_.empty() ? name : folder_name_ + "/" + name;
  }
  std::optional<error> target_refusal(const std::string& name, bool behind,
                                      std::uint32_t index) const;
  bool readable(const wanted_bin& bin) const;
  std::span<const std::uint8_t> name_field(const wanted_bin& bin) const;
  std::optional<error> size_refusal(const wanted_bin& bin, std::uint64_t size) const;
  const manifest_file* line_of(std::uint32_t index) const;
  bool held(std::uint32_t index) const;
  bool added(const wanted_bin& bin) const;
  error changed_behind(const wanted_bin& bin) const;
  std::span<const std::uint8_t> stored_data(const wanted_bin& bin) const;

  std::int32_t side_;
  std::string folder_name_;
  const side_layout& layout_;
  std::span<const std::uint8_t> side_bytes_;
  std::map<std::pair<bool, std::uint32_t>, std::string> wanted_;  // by (behind, index)
  std::string refusal_at_;
  std::uint64_t kept_ = 0;  // bytes of data kept
  side_files files_;
  std::vector<bool> bin_found_;  // per manifest line
};

// A side's folder as its platform lists it and reads its files: on disk
// (disk_edge/folder_on_disk.h) or in memory (disk_format/folder_in_memory.h).
class side_folder_entries {
 public:
  virtual ~side_folder_entries() = default;
  // Calls `take` with the name, the kind and, for a file, the length of each
  // entry, from the first each time it is called.
  virtual void list(
      const std::function<void(const std::string&, entry_kind, std::uint64_t)>& take) = 0;
  // Opens the entry `name` and asks `accepts` with what it is once open and
  // its length; when that says yes, reads all its bytes into `bytes`.
  virtual void read(const std::string& name,
                    const std::function<bool(entry_kind, std::uint64_t)>& accepts,
                    std::vector<std::uint8_t>& bytes) = 0;
};

// A manifest longer than this is no side's.
inline constexpr std::int64_t kLargestManifest = std::int64_t{1} << 20;

// What the side folder named `side_name` from the top ("side1"), its path for
// messages `side_path` ("files/side1"), gives for side `side`, whose walk
// gave `layout` over `side_bytes`: its entries listed and judged, through its
// manifest when it has one, then the .bin files it wants read one at a time.
side_files read_side_folder(std::int32_t side, const std::string& side_name,
                            const std::string& side_path, const side_layout& layout,
                            std::span<const std::uint8_t> side_bytes, side_folder_entries& entries);

// A folder of an image's files, however it is held: its top as listed, and
// each side's files as read_side_folder gives them.
class image_folder {
 public:
  virtual ~image_folder() = default;
  virtual const std::optional<error>& refusal() const = 0;
  virtual const ignored_entries& ignored() const = 0;
  // What the folder gives for side `side`, whose walk gave `layout` over
  // `side_bytes`: nothing when it has no folder for the side.
  virtual side_files read_side(std::int32_t side, const side_layout& layout,
                               std::span<const std::uint8_t> side_bytes) const = 0;
};

// Files in memory, by side and index, with the names messages give them: the
// files the web page's user picks, row by row, to replace counted files'
// data. The page knows each file's row, so their names are not judged.
struct folder_file {
  std::string name;
  std::vector<std::uint8_t> bytes;
};
struct folder_side {
  std::map<std::uint32_t, folder_file> files;   // by index
  std::map<std::uint32_t, folder_file> behind;  // by place behind the counted files
};
struct file_folder {
  std::map<std::int32_t, folder_side> sides;
};

// What the files in memory give for side `side`, whose walk gave `layout`
// over `side_bytes`, as a folder's would but for their names.
side_files read_side_files(const file_folder& folder, std::int32_t side, const side_layout& layout,
                           std::span<const std::uint8_t> side_bytes);
// The sizes and refusal alone.
section_reading read_folder_side(const file_folder& folder, std::int32_t side,
                                 const side_layout& layout,
                                 std::span<const std::uint8_t> side_bytes);

// What a folder and a list say together (the web page's files and typed
// sizes): the folder's sizes, and the list's for the files the folder does
// not change; the folder's refusal first, then the list's.
section_reading merge_readings(section_reading from_folder, const section_reading& from_list);

}  // namespace fds

#endif  // DISK_FORMAT_FILE_FOLDER_H_
