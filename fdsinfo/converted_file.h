// The file a conversion writes (fdsinfo --to-qd, --from-qd), as the expander
// writes its copy: a committed file (common/committed_file.h) that takes its
// name, over an older file of that name, only once every byte is written, so
// that a failed or interrupted conversion leaves nothing there and the older
// file untouched. A name that is a device or a pipe is written as it is, once
// the whole output is there; a folder, or the image being converted by any
// path or link, is refused before anything is written.
#ifndef FDSINFO_CONVERTED_FILE_H_
#define FDSINFO_CONVERTED_FILE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/committed_file.h"

namespace fds {

class converted_file {
 public:
  // Makes the file that will take the name `name`; `source_name` names the
  // image converted. Throws fds::error as committed_file does, and for a
  // name that is the source itself or a folder.
  converted_file(const std::string& name, const std::string& source_name);
  ~converted_file();
  converted_file(const converted_file&) = delete;
  converted_file& operator=(const converted_file&) = delete;

  // Adds bytes; nothing shows under the name yet.
  void write(std::span<const std::uint8_t> bytes);
  // Puts the whole file in place under its name.
  void commit();

 private:
  std::string name_;
  std::optional<committed_file> file_;
  std::FILE* direct_ = nullptr;     // a device or a pipe
  std::vector<std::uint8_t> held_;  // what goes there at the end
};

}  // namespace fds

#endif  // FDSINFO_CONVERTED_FILE_H_
