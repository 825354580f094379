// A side's manifest: DIR/sideN/files.txt, written by fdsinfo --extract beside
// the side's .bin files and read back by expander --files, which rebuilds the
// side from it: its files in the manifest's order, with the manifest's IDs,
// names, kinds and load addresses.
//
//   ; The files of side 1, in disk order.
//   ; Every number is hexadecimal. Each file line gives, in its columns:
//   ; ...                    (the comments kHowTo in side_manifest.cc writes)
//   boot 02
//   count 03
//   00 00 KYODAKU- CHR  2800 00E0
//   01 01 CODE\x00\x00\x00\x00 PRG  6000 8000
//   ; File 02 lies in free space (the count names more files than the side
//   ; holds): it has no line, and 02-________.bin is kept as it is.
//   ; behind-00-SONG0___.bin: a file behind the counted ones, carried as it
//   ; is; it has no line.
//
// One line per counted file that the side holds, in disk order: the index
// that names its .bin (two hex digits), the file ID (two hex digits), the
// 8-byte name (a byte outside A-Z a-z 0-9 - _ . written \xNN, so the line
// gives the disk's bytes back exactly), the kind (PRG, CHR, VRAM, or two hex
// digits), the load address (four hex digits) and the stored size (hex; for
// the reader, not read back). `boot XX` gives the boot file code, `count XX`
// the file count as stored. The words are read in any letter case.
//
// As written: upper-case hexadecimal, one blank between columns but for the
// kind, which is filled out to 4 characters ("CHR  2800"), and "\n" behind
// every line. The comments at the top say what each column means and how to
// add a file (a new line with an index the side does not hold, and its
// NN-NAME.bin), remove one (its line and its .bin go) and move one (its line
// moves). A counted file that lies in free space (the count is above the
// files the side holds) and the files behind the counted ones get a comment
// and no line; their .bin files stay. Once one counted file lies in free
// space, so do those behind it.
//
// As read: a ';' starts a comment to the end of the line wherever it stands;
// blank lines are passed over; columns are separated by any run of blanks
// and tabs; a line ends at LF, CR LF or a lone CR (lines are counted as an
// editor counts them); a UTF-8 byte-order mark at the start is passed over.
// A name is 1 to 8 bytes, \xNN (either letter case) for any byte and any
// other byte from 21 to 7E hex for itself; a shorter name is filled out with
// zero bytes. The index, file ID, boot file code and file count have exactly
// two digits, the load address four; the size has 1 to 4 digits and is not
// kept. Kind words and hex digits are read in any letter case.
//
// The refusals, each naming the manifest (as "files/side1/files.txt"):
//   Bad line in manifest PATH, line L: "LINE" (FAULT)
// with FAULT one of
//   character C is X, not a hexadecimal digit
//   the index at character C has N digits, not 2     (also: the file ID, the
//     boot file code, the file count; the load address: not 4)
//   the size at character C has N digits, more than 4
//   the name at character C gives more than 8 bytes
//   character C starts "\xG0", not an escape \xNN (\x and two hexadecimal
//     digits)
//   character C is X: a name writes such a byte as \xNN
//   the kind at character C, "CHG", is not PRG, CHR, VRAM or two hexadecimal
//     digits
//   the index at character C, 03, is that of line L: a file has one line, and
//     its index names it
//   the line ends at character C after N columns: a file line has 6: index,
//     file ID, name, kind, load address and size
//   character C starts a 7th column: a file line has 6: ...
//   the line ends at character C without the boot file code: a boot line is
//     "boot XX"                                     (also: count)
//   character C starts a third column: a boot line is "boot XX"
//   character C starts a second boot line; the first is line L, and a
//     manifest has one                              (also: count)
//   character C starts "WORD", which is neither a file's index (two
//     hexadecimal digits) nor boot or count
//   a 256th file line: a side counts at most ff (255) files, its file count
//     being one byte
// and, for a manifest without one of its two lines:
//   Bad manifest PATH: it has no boot line ("boot XX", XX the boot file code
//     in hexadecimal)
//   Bad manifest PATH: it has no count line ("count XX", XX the file count in
//     hexadecimal)
// and, for one that starts with a UTF-16 byte-order mark (FF FE or FE FF):
//   Bad manifest PATH: it is UTF-16 text, which is read byte by byte as no
//     line; save it as plain text (ASCII or UTF-8)
// X is a character as messages name one: "G", a blank, a tab, "\x00". A
// line is shown as text from a file is (a backslash as \\), cut after 80
// bytes. A line that starts with a word is a boot or count line; one of 6
// columns, or whose first column is all hexadecimal digits, a file line.
//
// Pure: text in, text out.
#ifndef DISK_FORMAT_SIDE_MANIFEST_H_
#define DISK_FORMAT_SIDE_MANIFEST_H_

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "disk_format/disk_layout.h"

namespace fds {

inline constexpr std::string_view kManifestName = "files.txt";

// One file line.
struct manifest_file {
  std::uint32_t line = 0;  // its line number in files.txt, from 1
  std::uint8_t index = 0;  // names the file and its .bin: not its place
  std::uint8_t id = 0;
  std::array<std::uint8_t, kFileNameLength> name{};
  std::uint8_t kind = 0;  // 0 PRG, 1 CHR, 2 VRAM, or any other as written
  std::uint16_t load_address = 0;
};

struct side_manifest {
  std::uint8_t boot_file_code = 0;
  std::uint32_t boot_line = 0;
  std::uint8_t file_count = 0;
  std::uint32_t count_line = 0;
  std::vector<manifest_file> files;  // in the manifest's order
};

// The manifest --extract writes for side `side`, whose walk gave `layout`
// over `side_bytes`: the comments that say how to edit it, then the boot and
// count lines and a line per counted file the side holds.
std::string write_manifest(std::int32_t side, const side_layout& layout,
                           std::span<const std::uint8_t> side_bytes);
// The same with `lines`' boot, count and file lines in place of the side's
// own, each file line's size the one `sizes` gives for its index (0 for an
// index it lacks): the manifest as a user would have edited it.
std::string write_manifest(std::int32_t side, const side_layout& layout,
                           std::span<const std::uint8_t> side_bytes, const side_manifest& lines,
                           const std::map<std::uint8_t, std::uint16_t>& sizes);

// The manifest in `text`, the side's files.txt named `path` in messages
// ("files/side1/files.txt"). Throws fds::error naming the line and the
// character of the first fault: a bad hex digit, a name over 8 bytes, an
// unknown kind, a repeated index, a missing or repeated boot or count line,
// a word the manifest does not know.
side_manifest read_manifest(std::string_view text, const std::string& path);

// The name column of a file line: "CODE\x00\x00\x00\x00".
std::string manifest_name(std::span<const std::uint8_t> name);
// The kind column: "PRG", "CHR", "VRAM", or two hex digits ("03").
std::string manifest_kind(std::uint8_t kind);
// `manifest` as its boot, count and file lines, in the writer's format, with
// sizes of 0000 and no comments: what read_manifest reads back as it.
std::string write_manifest_lines(const side_manifest& manifest);

}  // namespace fds

#endif  // DISK_FORMAT_SIDE_MANIFEST_H_
