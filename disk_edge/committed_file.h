// A file that takes its name only when committed: a copy that appears under
// its name complete or not at all. It is written beside the file it will
// replace; a name that is a symbolic link, live or dangling, leads there as
// disk_edge/link_rule.h follows it. Once every byte is written, it gets the mode,
// and where the program may, the owner and group of the file it replaces, or
// the mode a new file gets under the umask; only then is it renamed over that
// file. It is not synced to disk first, as cp does not. Destroyed before that,
// it leaves nothing behind and the older file untouched.
//
// On Linux it is a file without a name in that folder (O_TMPFILE), readable by
// its owner alone, so that no ending, not even SIGKILL, leaves anything
// behind. Where the file system takes no such file, and on Windows, it is a
// file of a short name of its own, .expander-XXXXXXXX.tmp, recorded for the
// program's signal handler (disk_edge/temporary_record.h) and on Windows opened
// so that the handler can remove it while it is open. One file per platform:
// committed_file_posix.cc and committed_file_windows.cc, around the steps both
// share in committed_file.cc.
#ifndef DISK_EDGE_COMMITTED_FILE_H_
#define DISK_EDGE_COMMITTED_FILE_H_

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/byte_sink.h"
#include "common/error.h"

namespace fds {

// True for the names the system keeps for its devices, whatever the folder
// or extension (NUL, CON, COM1, ... on Windows; none elsewhere): they are
// never files on disk, so never committed ones.
bool is_device_name(const std::filesystem::path& path);

class committed_file : public byte_sink {
 public:
  // Makes the file that will take the name `target`, writing nothing there.
  // `name` is the name as given, for messages; `what` says what the file is
  // ("the copy"). Throws fds::error: a link that may not be followed, "Can't
  // open file NAME" with its reason about WHAT (an older file the user may
  // not write to, a loop of links, a folder that is missing or not theirs),
  // or "Can't write file NAME: REASON" for a full disk or quota.
  committed_file(std::string name, const std::filesystem::path& target, std::string_view what);
  // Discards a file never committed.
  ~committed_file() override;
  committed_file(const committed_file&) = delete;
  committed_file& operator=(const committed_file&) = delete;

  // Throws "Can't write file NAME: REASON", discarding the file.
  void write(byte_pieces pieces) override;
  // Every byte is written: gives the file its final mode and owner. Throws
  // as write() does.
  void finish();
  // Puts the finished file in place under its name, over an older file of
  // that name. Throws as write() does.
  void commit();
  // Removes what was written; the older file stays as it was.
  void discard();

 private:
  // Steps each platform takes its own way.
  std::FILE* create();
  std::FILE* create_temporary();
  void give_final_mode();
  bool name_unnamed();  // false when the file took its name at once

  error failed(const std::string& reason);
  std::filesystem::path temporary_candidate() const;

  std::string name_;
  std::filesystem::path final_path_;      // where the file goes when done
  std::filesystem::path folder_;          // the folder of final_path_
  std::filesystem::path temporary_path_;  // empty for an unnamed file
  std::FILE* file_ = nullptr;
  // A file without a name (O_TMPFILE) until commit() links it into its
  // folder.
  bool unnamed_ = false;
};

}  // namespace fds

#endif  // DISK_EDGE_COMMITTED_FILE_H_
