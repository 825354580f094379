// The extract folder on POSIX systems: every folder and file made through the
// descriptor of the folder it goes in (mkdirat, openat with O_CREAT | O_EXCL
// | O_NOFOLLOW), so that no name is looked up twice and no link planted
// meanwhile is followed; the whole folder moved into place by one renameat,
// which takes only a missing name or an empty folder.
//
// A signal that ends the run is noted by its handler and acted on between
// files: the temporary folder is removed, then the run ends the way that
// signal ends a process. A file-size limit makes a write fail (SIGXFSZ is
// ignored while the folder fills), as a full disk does.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>

#include "common/hex.h"
#include "disk_edge/extract_folder.h"
#include "disk_edge/extract_folder_rules.h"
#include "disk_edge/file_name.h"

namespace fds {
namespace {

namespace rules = extract_rules;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The folder DIR goes in is opened to make and move names in it, which needs
// no right to read it where the system can say so.
#ifdef O_PATH
constexpr int kNamesOnly = O_PATH;
#else
constexpr int kNamesOnly = O_RDONLY;
#endif

// The signal that asked the run to end, or 0.
volatile std::sig_atomic_t caught = 0;

extern "C" void note_signal(int signal) { caught = signal; }

// A descriptor closed when it goes.
class descriptor {
 public:
  descriptor() = default;
  explicit descriptor(int fd) : fd_(fd) {}
  ~descriptor() { reset(); }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  // Closes it, saying whether that went well.
  bool close_checked() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || close(fd) == 0;
  }

 private:
  int fd_ = -1;
};

// Opens the folder `name` in the folder `at`, never through a link.
int open_folder(int at, const char* name) {
  return openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes all that the folder open as `folder` holds; best effort.
void remove_contents(int folder) {
  const int listed = dup(folder);
  if (listed < 0) return;
  DIR* entries = fdopendir(listed);
  if (!entries) {
    close(listed);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (unlinkat(folder, name.c_str(), 0) == 0) continue;
    const descriptor inner(open_folder(folder, name.c_str()));
    if (!inner) continue;
    remove_contents(inner.get());
    unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  }
  closedir(entries);
}

// True when the folder open as `folder` holds nothing.
bool is_empty(int folder) {
  const int listed = dup(folder);
  if (listed < 0) return false;
  DIR* entries = fdopendir(listed);
  if (!entries) {
    close(listed);
    return false;
  }
  bool empty = true;
  while (const dirent* entry = readdir(entries)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      empty = false;
      break;
    }
  }
  closedir(entries);
  return empty;
}

}  // namespace

struct extract_folder::state {
  std::string name;  // as the user gave it, for messages
  descriptor parent;
  std::string last;  // the name in `parent` the folder takes
  std::string temporary;
  descriptor folder;  // the temporary folder
  mode_t mode = 0;    // the finished folder's
  gid_t group = 0;
  bool keep_group = false;  // give the folder the group of the one it replaces
  std::string side;
  descriptor side_folder;
  bool moved = false;
  bool catching = false;  // the handlers below are in place
  struct sigaction before[std::size(kEndingSignals)]{};
  struct sigaction before_xfsz {};

  // Whatever ends the extraction, by a refusal, a failure or success.
  ~state() {
    discard();
    release_signals();
    end_if_caught();
  }

  void catch_signals();
  void release_signals();
  void end_if_caught();
  void discard();
};

void extract_folder::state::catch_signals() {
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a slow write returns, and the run acts on the signal
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], nullptr, &before[i]);
    // A signal the run was started to ignore (nohup, a background job) stays ignored.
    if (before[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &before_xfsz);
  catching = true;
}

void extract_folder::state::release_signals() {
  if (!catching) return;
  catching = false;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], &before[i], nullptr);
  }
  sigaction(SIGXFSZ, &before_xfsz, nullptr);
}

// A signal caught: the temporary folder goes, then the run ends by the signal.
void extract_folder::state::end_if_caught() {
  if (!caught) return;
  const int signal = caught;
  discard();
  release_signals();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void extract_folder::state::discard() {
  side_folder.reset();
  if (moved || !folder) return;
  remove_contents(folder.get());
  folder.reset();
  unlinkat(parent.get(), temporary.c_str(), AT_REMOVEDIR);
}

extract_folder::extract_folder(const std::string& name) : state_(std::make_unique<state>()) {
  state& s = *state_;
  s.name = name;
  const std::filesystem::path target = rules::destination(name);
  std::filesystem::path parent = target.parent_path();
  if (parent.empty()) parent = ".";
  s.last = target.filename().string();
  s.parent.reset(open(parent.c_str(), kNamesOnly | O_DIRECTORY | O_CLOEXEC));
  if (!s.parent) throw rules::cant_write_into(name, errno_reason());

  const mode_t mask = umask(0);
  umask(mask);
  s.mode = 0777 & ~mask;
  struct stat old {};
  if (fstatat(s.parent.get(), s.last.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISDIR(old.st_mode)) throw rules::not_a_folder(name);
    const descriptor existing(open_folder(s.parent.get(), s.last.c_str()));
    if (!existing) throw rules::cant_write_into(name, errno_reason());
    struct stat opened {};
    if (fstat(existing.get(), &opened) != 0 || opened.st_dev != old.st_dev ||
        opened.st_ino != old.st_ino) {
      throw rules::not_a_folder(name);  // replaced while it was looked at
    }
    if (!is_empty(existing.get())) throw rules::not_empty(name);
    if (opened.st_uid != geteuid()) throw rules::not_yours(name);
    s.mode = opened.st_mode & 07777;
    s.group = opened.st_gid;
    s.keep_group = true;
  } else if (errno != ENOENT) {
    throw rules::cant_write_into(name, errno_reason());
  }

  s.catch_signals();
  static std::random_device random;
  for (int attempt = 0; attempt < 100 && !s.folder; ++attempt) {
    const std::string candidate = ".fdsinfo-" + hex_text(random()).str() + ".tmp";
    if (mkdirat(s.parent.get(), candidate.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;  // someone else's: never ours to remove
      throw rules::cant_write_into(name, errno_reason());
    }
    s.temporary = candidate;
    s.folder.reset(open_folder(s.parent.get(), candidate.c_str()));
    if (!s.folder) {
      const std::string reason = errno_reason();
      unlinkat(s.parent.get(), candidate.c_str(), AT_REMOVEDIR);
      throw rules::cant_write_into(name, reason);
    }
  }
  if (!s.folder) throw rules::cant_write_into(name, "no name of its own is free beside it");
  // A folder made in a folder that passes on its group (setgid) does so too.
  struct stat made {};
  if (fstat(s.folder.get(), &made) == 0 && !s.keep_group) s.mode |= made.st_mode & S_ISGID;
  s.end_if_caught();
}

extract_folder::~extract_folder() = default;

void extract_folder::write(const std::string& side, const std::string& file,
                           std::span<const std::uint8_t> bytes) {
  state& s = *state_;
  s.end_if_caught();
  const auto failed = [&](const std::string& reason) {
    return rules::cant_write_file(s.name, side, file, reason);
  };
  if (side != s.side || !s.side_folder) {
    s.side_folder.reset();
    s.side = side;
    if (mkdirat(s.folder.get(), side.c_str(), 0777) != 0) throw failed(errno_reason());
    s.side_folder.reset(open_folder(s.folder.get(), side.c_str()));
    if (!s.side_folder) throw failed(errno_reason());
  }
  descriptor out(openat(s.side_folder.get(), file.c_str(),
                        O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0666));
  if (!out) throw failed(errno_reason());
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(out.get(), bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) {
      s.end_if_caught();
      continue;
    }
    if (wrote < 0) throw failed(errno_reason());
    bytes = bytes.subspan(static_cast<std::size_t>(wrote));
  }
  if (!out.close_checked()) throw failed(errno_reason());
  s.end_if_caught();
}

void extract_folder::finish() {
  state& s = *state_;
  s.side_folder.reset();
  if (s.keep_group) {
    // Only a member of the group may give it; for anyone else the folder
    // keeps the group it was made with.
    if (fchown(s.folder.get(), static_cast<uid_t>(-1), s.group) != 0 && errno != EPERM) {
      throw rules::cant_write_into(s.name, errno_reason());
    }
  }
  if (fchmod(s.folder.get(), s.mode) != 0) throw rules::cant_write_into(s.name, errno_reason());
  s.end_if_caught();
  if (renameat(s.parent.get(), s.temporary.c_str(), s.parent.get(), s.last.c_str()) != 0) {
    if (errno == ENOTEMPTY || errno == EEXIST) throw rules::not_empty(s.name);
    if (errno == ENOTDIR) throw rules::not_a_folder(s.name);
    throw rules::cant_write_into(s.name, errno_reason());
  }
  s.moved = true;
  s.folder.reset();
}

}  // namespace fds
