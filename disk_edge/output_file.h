// The one writer of a file either program names as its output: the
// expander's copy, and what a mode of fdsinfo writes (a patch, a patched
// copy, a converted image). It is a committed file
// (disk_edge/committed_file.h), which takes its name only once every byte is
// written and the last check has passed, so that a refusal, a failure or a
// signal leaves nothing under the name and an older file there untouched. A
// name that is a symbolic link is written through to its target, unless
// another user planted it in a folder anyone may write to; a device or a pipe
// is written directly, as the output is made or once it is complete, as the
// program asks. The output is never one of the inputs, and an existing file
// is replaced only by one of its kind, and never where it is the image the
// input was expanded from, so that names given in the wrong order replace
// nothing.
#ifndef DISK_EDGE_OUTPUT_FILE_H_
#define DISK_EDGE_OUTPUT_FILE_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/byte_sink.h"
#include "common/byte_source.h"
#include "common/error.h"
#include "disk_edge/committed_file.h"

namespace fds {

// An input, by its role in messages ("the original") and its name.
struct named_input {
  const char* role;
  const std::string& name;
};

// What an existing regular file at the output's name must be to be
// replaced: `label` names the output as the usage does ("PATCH"), `kind`
// says what it must be ("patch"), `of_kind` tells; without `of_kind`, any
// file is replaced. An empty file is always replaced. A .qd, which of_kind
// may take for a disk image, is refused in words of its own
// (disk_format/qd_image.h, qd_not_replaced) by an output that is an .fds,
// and by one that may be either (a patched copy) once what it holds is known
// to be no .qd.
enum class over_a_qd { as_of_kind, refused, only_by_a_qd };
struct replaced_only_by_kind {
  const char* label = nullptr;
  const char* kind = nullptr;
  bool (*of_kind)(byte_source&) = nullptr;
  over_a_qd qd = over_a_qd::as_of_kind;
};

// How a device or a pipe under the output's name takes the bytes: opened at
// the first byte and written as the output is made, so that what went there
// before a refusal stays there; or opened with the output and written only
// once the output is complete, so that a failed run writes nothing there.
enum class device_writing { as_made, once_complete };

// The image an output made from `image` is never written over: the file
// whose table `image`'s extends (disk_format/file_table.h), the original
// `image` was expanded from, refused with what `refusal` makes.
struct expanded_from {
  byte_source& image;
  std::function<error()> refusal;
};

struct output_rules {
  device_writing device = device_writing::as_made;
  const expanded_from* original = nullptr;
};

class output_file : public byte_sink {
 public:
  // Checks the name before any input is read: throws fds::error for a name
  // that holds a NUL byte or is a planted link, a folder, one of `inputs` by
  // any name, a file of another kind, or the original of rules.original.
  output_file(const std::string& name, const char* what, std::initializer_list<named_input> inputs,
              replaced_only_by_kind kind, output_rules rules = {});
  // The same, for inputs counted only as the program runs.
  output_file(const std::string& name, const char* what, std::span<const named_input> inputs,
              replaced_only_by_kind kind, output_rules rules = {});
  ~output_file() override;
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;

  // Adds bytes, or pieces of bytes in order; nothing shows under the name
  // yet, unless it is a device or a pipe written as the output is made.
  void write(std::span<const std::uint8_t> bytes);
  void write(byte_pieces pieces) override;
  // The bytes a device or a pipe has taken; 0 for a file.
  std::uint64_t sent() const { return sent_; }
  // Every byte is written: refuses an output that is no .qd where it would
  // replace one it may replace only by a .qd, gives the file its final mode,
  // and writes a device or a pipe that takes the output once complete.
  void finish();
  // Puts the finished file in place; a device or a pipe written as the
  // output is made takes its last bytes (and is opened, for an empty one).
  void commit();
  // finish(), then `last_check` (what it throws leaves nothing under the
  // name), then commit().
  void commit(const std::function<void()>& last_check);

 private:
  void open_direct();
  void write_direct(byte_pieces pieces);
  error write_failed() const;

  std::string name_;
  const char* what_;
  const char* label_;
  bool over_qd_ = false;            // it replaces a .qd, and must be one
  std::vector<std::uint8_t> head_;  // its first bytes, that tell a .qd
  std::uint64_t length_ = 0;
  std::optional<committed_file> file_;
  bool direct_ = false;  // a device or a pipe
  device_writing device_ = device_writing::as_made;
  std::vector<std::uint8_t> held_;  // what a device written once complete takes
  // The device or pipe, opened at the first write or with the output.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> direct_file_{nullptr, &std::fclose};
  std::uint64_t sent_ = 0;
};

}  // namespace fds

#endif  // DISK_EDGE_OUTPUT_FILE_H_
