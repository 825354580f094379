// File names as the programs take them: bytes of UTF-8, from the answers, the
// command line or a list, whatever the system's own code page. On Windows
// they reach the file system through its wide API, so that "é.fds" and
// "日本.fds" name those files; elsewhere the bytes are the name.
#ifndef DISK_EDGE_FILE_NAME_H_
#define DISK_EDGE_FILE_NAME_H_

#include <cstdio>
#include <filesystem>
#include <string>

namespace fds {

// The path a UTF-8 name names.
std::filesystem::path file_path(const std::string& name);

// A path as UTF-8 bytes, for messages.
std::string utf8_name(const std::filesystem::path& path);

// std::fopen by a UTF-8 name.
std::FILE* open_file(const std::string& name, const char* mode);
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// True when `name` names what standard output goes to (/dev/stdout, or the
// pipe or file behind it by any name): a report printed to standard output
// would then land in what is written under that name. Always false on
// Windows, whose names do not reach standard output.
bool is_standard_output(const std::string& name);

// On Windows, makes the console read and write UTF-8 and gives the command
// line's arguments as UTF-8 in place of the code page's; elsewhere nothing.
void use_utf8_console();
void utf8_arguments(int& argc, char**& argv);

// A standard stream that was closed is reopened on the null device, so that
// no file the run opens takes its number: a closed standard output stays one
// that fails to write. Nothing on Windows.
void keep_standard_streams();

// Standard output from here on writes its bytes as they are, a text's own
// line ends included; on Windows it would turn each LF into CR LF.
void binary_standard_output();

}  // namespace fds

#endif  // DISK_EDGE_FILE_NAME_H_
