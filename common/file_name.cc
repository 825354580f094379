/*
 * Carries names between UTF-8 bytes and the system's paths. On Windows utf8_arguments turns the
 * wide command line into such bytes, and file_path makes them a wide path again for open_file.
 */
#include "common/file_name.h"

#include <vector>

#ifdef _WIN32
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fds {

std::filesystem::path file_path(const std::string& name) {
  // char8_t marks the bytes as UTF-8; from plain char, Windows would read them in the code page.
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string utf8_name(const std::filesystem::path& path) {
  const std::u8string bytes = path.u8string();
  return std::string(bytes.begin(), bytes.end());
}

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wide_mode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

std::FILE* open_file(const std::string& name, const char* mode) {
  return open_file(file_path(name), mode);
}

bool is_standard_output([[maybe_unused]] const std::string& name) {
#ifdef _WIN32
  return false;
#else
  struct stat named {};
  struct stat out {};
  // Device and inode together identify a file, and stat follows links, so another path to the same
  // file matches; a name that does not exist gives false.
  return stat(name.c_str(), &named) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
         named.st_dev == out.st_dev && named.st_ino == out.st_ino;
#endif
}

void use_utf8_console() {
#ifdef _WIN32
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
#endif
}

void utf8_arguments([[maybe_unused]] int& argc, [[maybe_unused]] char**& argv) {
#ifdef _WIN32
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return;
  // Kept for the life of the process, as argv is.
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  arguments.clear();
  for (int i = 0; i < count; ++i) {
    const std::filesystem::path argument(wide[i]);
    arguments.push_back(utf8_name(argument));
  }
  LocalFree(wide);
  pointers.clear();
  // Taken only once all the strings are in place: a growing vector moves them, and a short string
  // may keep its characters inside itself.
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  argc = count;
  argv = pointers.data();
#endif
}

}  // namespace fds
