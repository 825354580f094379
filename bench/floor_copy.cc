// The least a copy of an image can cost: opens the source, makes a file
// without a name in the copy's folder, copies the whole image inside the
// kernel and links the file in under the copy's name. The benchmark times it
// beside every case, so that a figure can be read against what is possible.
// It uses nothing of the C++ library, so that its start-up is a static
// program's least.
//
//   floor_copy SOURCE COPY      (COPY must not exist)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int source = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (source < 0) return 1;
  struct stat status {};
  if (fstat(source, &status) != 0) return 1;
  // The folder the copy goes in.
  char folder[4096];
  const char* slash = std::strrchr(argv[2], '/');
  if (slash == nullptr) {
    std::strcpy(folder, ".");
  } else {
    const auto length = static_cast<std::size_t>(slash - argv[2]);
    if (length + 1 > sizeof folder) return 1;
    std::memcpy(folder, argv[2], length);
    folder[length] = '\0';
  }
  const int copy = open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (copy < 0) return 1;
  for (off_t left = status.st_size; left > 0;) {
    const ssize_t copied =
        copy_file_range(source, nullptr, copy, nullptr, static_cast<std::size_t>(left), 0);
    if (copied <= 0) return 1;
    left -= copied;
  }
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", copy);
  if (linkat(AT_FDCWD, self, AT_FDCWD, argv[2], AT_SYMLINK_FOLLOW) != 0) return 1;
  return 0;
}
