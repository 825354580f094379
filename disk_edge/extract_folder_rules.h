// What fdsinfo --extract decides alike on every system about the folder it
// fills (see extract_folder.h): the name the files go to, and the words of
// its refusals. Each message names the folder as the user wrote it.
#ifndef DISK_EDGE_EXTRACT_FOLDER_RULES_H_
#define DISK_EDGE_EXTRACT_FOLDER_RULES_H_

#include <filesystem>
#include <string>

#include "common/error.h"

namespace fds::extract_rules {

// Where the folder named `name` goes: the name without its trailing
// separators, through any symbolic links there that may be followed. Throws
// fds::error for ".", "..", a root, a loop of links and a link that may not
// be followed.
std::filesystem::path destination(const std::string& name);

// "Folder NAME is not empty: ..."
error not_empty(const std::string& name);
// "Can't write the files into NAME: it is not a folder"
error not_a_folder(const std::string& name);
// An empty folder of another user's.
error not_yours(const std::string& name);
// Any other failure of the folder, with the system's reason.
error cant_write_into(const std::string& name, const std::string& reason);
// A file of the folder that cannot be created or written, named
// DIR/side/file.
error cant_write_file(const std::string& name, const std::string& side, const std::string& file,
                      const std::string& reason);

}  // namespace fds::extract_rules

#endif  // DISK_EDGE_EXTRACT_FOLDER_RULES_H_
