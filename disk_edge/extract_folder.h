// The folder fdsinfo --extract fills, made so that nothing can send its
// writes elsewhere and no two extractions can mix in it.
//
// The folder named DIR must not exist, or be an empty folder of the caller's
// own; a symbolic link there is followed by the rule of disk_edge/link_rule.h.
// The files are written into a new folder of a name of its own beside DIR
// (".fdsinfo-XXXXXXXX.tmp" in DIR's folder), open to its owner alone while
// it fills, every file and folder in it created new, never through a link.
// Only when every file is written does it get the mode a new folder gets (or
// that of the empty folder it replaces) and move to DIR, whole; a DIR that
// meanwhile became anything but missing or an empty folder is refused then.
// Any failure, and Ctrl-C, a hang-up or a termination, removes it again, so
// that DIR is left as it was; a process killed outright leaves at most the
// temporary folder, never a part of the files at DIR.
#ifndef DISK_EDGE_EXTRACT_FOLDER_H_
#define DISK_EDGE_EXTRACT_FOLDER_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace fds {

class extract_folder {
 public:
  // Checks that `name`, a UTF-8 name, may take the files, and makes the
  // temporary folder beside it. Throws fds::error saying why not.
  explicit extract_folder(const std::string& name);
  // Removes the temporary folder and all in it unless finish() moved it.
  ~extract_folder();
  extract_folder(const extract_folder&) = delete;
  extract_folder& operator=(const extract_folder&) = delete;

  // Writes `bytes` as file `file` of the side folder `side` ("side1"), which
  // is made with its first file; a side's files come together. Throws
  // fds::error naming the file as DIR/side/file.
  void write(const std::string& side, const std::string& file, std::span<const std::uint8_t> bytes);

  // Gives the folder its final mode and moves it to DIR. Throws fds::error
  // when DIR may no longer take it.
  void finish();

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace fds

#endif  // DISK_EDGE_EXTRACT_FOLDER_H_
