// The extract folder on Windows: every folder and file created new
// (CreateDirectoryW, CreateFileW with CREATE_NEW), none opened through a
// reparse point (a link or a junction); the whole folder moved to DIR by one
// MoveFileExW, which takes only a missing name, so that an empty folder there
// is removed just before.
//
// Ctrl-C, Ctrl-Break and a termination are noted by their handler and acted
// on between files: the temporary folder is removed, then the run ends the
// way that signal ends a process.
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

#include "common/hex.h"
#include "disk_edge/extract_folder.h"
#include "disk_edge/extract_folder_rules.h"
#include "disk_edge/file_name.h"

namespace fds {
namespace {

namespace fs = std::filesystem;
namespace rules = extract_rules;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGBREAK};

// The signal that asked the run to end, or 0. The console's handlers run
// beside the run, on a thread of their own.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void note_signal(int signal) { caught = signal; }

std::string system_reason(DWORD code) {
  return std::error_code(static_cast<int>(code), std::system_category()).message();
}

std::string last_error() { return system_reason(GetLastError()); }

// A handle closed when it goes.
class handle {
 public:
  explicit handle(HANDLE h) : h_(h) {}
  ~handle() {
    if (*this) CloseHandle(h_);
  }
  handle(const handle&) = delete;
  handle& operator=(const handle&) = delete;

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }
  // Closes it, saying whether that went well.
  bool close_checked() {
    const HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h == INVALID_HANDLE_VALUE || CloseHandle(h) != 0;
  }

 private:
  HANDLE h_;
};

}  // namespace

struct extract_folder::state {
  std::string name;  // as the user gave it, for messages
  fs::path target;   // where the folder goes
  fs::path temporary;
  bool replaces_empty = false;  // an empty folder stands at `target`
  std::string side;
  bool side_made = false;
  bool moved = false;
  bool catching = false;
  using handler = void (*)(int);
  handler before[std::size(kEndingSignals)] = {};

  ~state() {
    discard();
    release_signals();
    end_if_caught();
  }

  void catch_signals() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      before[i] = std::signal(kEndingSignals[i], note_signal);
      // A signal the run was started to ignore stays ignored.
      if (before[i] == SIG_IGN) std::signal(kEndingSignals[i], SIG_IGN);
    }
    catching = true;
  }

  void release_signals() {
    if (!catching) return;
    catching = false;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      std::signal(kEndingSignals[i], before[i] == SIG_ERR ? SIG_DFL : before[i]);
    }
  }

  // A signal caught: the temporary folder goes, then the run ends by it.
  void end_if_caught() {
    const int signal = caught;
    if (signal == 0) return;
    discard();
    release_signals();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
  }

  void discard() {
    if (moved || temporary.empty()) return;
    std::error_code ignored;
    fs::remove_all(temporary, ignored);
    temporary.clear();
  }
};

extract_folder::extract_folder(const std::string& name) : state_(std::make_unique<state>()) {
  state& s = *state_;
  s.name = name;
  s.target = rules::destination(name);
  const DWORD attributes = GetFileAttributesW(s.target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD why = GetLastError();
    if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND) {
      throw rules::cant_write_into(name, system_reason(why));
    }
  } else {
    // A link or a junction is never written through.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      throw rules::not_a_folder(name);
    }
    std::error_code ec;
    if (!fs::is_empty(s.target, ec) || ec) throw rules::not_empty(name);
    s.replaces_empty = true;
  }

  fs::path parent = s.target.parent_path();
  if (parent.empty()) parent = ".";
  s.catch_signals();
  static std::random_device random;
  for (int attempt = 0; attempt < 100 && s.temporary.empty(); ++attempt) {
    const fs::path candidate = parent / (".fdsinfo-" + hex_text(random()).str() + ".tmp");
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      s.temporary = candidate;
    } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
      throw rules::cant_write_into(name, last_error());
    }
  }
  if (s.temporary.empty())
    throw rules::cant_write_into(name, "no name of its own is free beside it");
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
  const fs::path side_path = s.temporary / file_path(side);
  if (side != s.side || !s.side_made) {
    s.side = side;
    s.side_made = CreateDirectoryW(side_path.c_str(), nullptr) != 0;
    if (!s.side_made) throw failed(last_error());
  }
  const fs::path path = side_path / file_path(file);
  handle out(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!out) throw failed(last_error());
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD wrote = 0;
    if (!WriteFile(out.get(), bytes.data(), piece, &wrote, nullptr)) throw failed(last_error());
    bytes = bytes.subspan(wrote);
  }
  if (!out.close_checked()) throw failed(last_error());
  s.end_if_caught();
}

void extract_folder::finish() {
  state& s = *state_;
  s.end_if_caught();
  if (s.replaces_empty && !RemoveDirectoryW(s.target.c_str())) {
    const DWORD why = GetLastError();
    if (why == ERROR_DIR_NOT_EMPTY) throw rules::not_empty(s.name);
    throw rules::cant_write_into(s.name, system_reason(why));
  }
  if (!MoveFileExW(s.temporary.c_str(), s.target.c_str(), 0)) {
    const DWORD why = GetLastError();
    // The empty folder it was to replace comes back.
    if (s.replaces_empty) CreateDirectoryW(s.target.c_str(), nullptr);
    if (why == ERROR_ALREADY_EXISTS || why == ERROR_FILE_EXISTS) throw rules::not_empty(s.name);
    throw rules::cant_write_into(s.name, system_reason(why));
  }
  s.moved = true;
}

}  // namespace fds
