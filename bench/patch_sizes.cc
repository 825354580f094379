// Prints the size of the patches fdsinfo --patch makes, BPS and IPS, beside
// xdelta3's (-e -9 -S none) on the same pairs (where fdsinfo refuses to make
// the IPS patch, its sentence under the row), and whether each BPS meets its
// mark: at most xdelta3's size; 1.5 times it where every file of every side
// moves (files8x255); 200 bytes for a grown and edited file of a real game.
// The pairs: the bundled sample grown by the README's list (and that copy
// with an image header added, which no IPS patch makes), every real image
// with its file 0 grown and edited through --files, the benchmark's cases
// grown by their lists, and famistudio-fds-patched.fds with file 0 grown
// from 128A to 1400 and 360 bytes from 1200 on set to one value. Files go by
// short names in the case's folder, as a user names them (xdelta3 writes the
// names into its output).
//
//   patch_sizes FDSINFO EXPANDER FOLDER IMAGES
//
// FOLDER holds what make_sample and make_bench_cases write; IMAGES the real
// images. Ends with status 1 when a mark is missed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string fdsinfo;
std::string expander;

void run(const std::string& command) {
  if (std::system((command + " >/dev/null").c_str()) != 0) {
    std::cerr << "patch_sizes: failed: " << command << "\n";
    std::exit(2);
  }
}

std::vector<char> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& path, const std::vector<char>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

bool missed = false;

// Makes the three patches of ORIGINAL into COPY, in the current folder, and
// prints their row; `mark` is the most the BPS may take, 0 for xdelta3's
// size, and `times` a multiple of xdelta3's size instead.
void row(const std::string& what, const std::string& original, const std::string& copy,
         std::uintmax_t mark = 0, double times = 1.0) {
  run("'" + fdsinfo + "' --patch " + original + " " + copy + " patch.bps");
  const std::uintmax_t bps = fs::file_size("patch.bps");
  // An IPS patch fdsinfo refuses to make (a copy over 16 MiB, or one that
  // adds or drops the image header) has its sentence under the row.
  std::string ips = "-";
  std::string refusal;
  const std::string ips_command =
      "'" + fdsinfo + "' --patch " + original + " " + copy + " patch.ips >/dev/null 2>patch.err";
  if (std::system(ips_command.c_str()) == 0) {
    ips = std::to_string(fs::file_size("patch.ips"));
  } else {
    const std::vector<char> said = read_all("patch.err");
    refusal.assign(said.begin(), said.end());
    if (refusal.empty() || refusal.back() != '\n') refusal += '\n';
  }
  run("xdelta3 -e -9 -S none -f -s " + original + " " + copy + " patch.xd3");
  const std::uintmax_t xdelta = fs::file_size("patch.xd3");
  const auto most =
      mark != 0 ? mark : static_cast<std::uintmax_t>(static_cast<double>(xdelta) * times);
  const bool met = bps <= most;
  missed = missed || !met;
  std::printf("%-52s %9ju %9s %9ju   %s (at most %ju)\n", what.c_str(), bps, ips.c_str(), xdelta,
              met ? "met" : "MISSED", most);
  if (!refusal.empty()) std::printf("  IPS refused: %s", refusal.c_str());
  for (const char* name : {"patch.bps", "patch.ips", "patch.xd3", "patch.err"}) fs::remove(name);
}

// Takes the image's files out, lets `edit` change file 0 of side 1, and
// writes the copy expander --files makes of them.
template <typename Edit>
void edited_copy(const std::string& image, const std::string& copy, Edit edit) {
  fs::remove_all("files");
  run("'" + fdsinfo + "' --extract " + image + " files");
  for (const auto& entry : fs::directory_iterator("files/side1")) {
    if (!entry.path().filename().string().starts_with("00-")) continue;
    std::vector<char> data = read_all(entry.path());
    edit(data);
    write_all(entry.path(), data);
  }
  run("'" + expander + "' --files files " + image + " " + copy);
  fs::remove_all("files");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: patch_sizes FDSINFO EXPANDER FOLDER IMAGES\n";
    return 2;
  }
  fdsinfo = fs::absolute(argv[1]).string();
  expander = fs::absolute(argv[2]).string();
  const fs::path images = fs::absolute(argv[4]);
  fs::current_path(argv[3]);
  std::printf("Patch sizes in bytes (BPS and IPS by fdsinfo --patch, xdelta3 -e -9 -S none)\n");
  std::printf("%-52s %9s %9s %9s   %s\n", "pair", "BPS", "IPS", "xdelta3", "BPS mark");

  run("'" + expander + "' sample.fds sample_exp.fds expand.txt");
  row("sample.fds, the README's list", "sample.fds", "sample_exp.fds");
  run("'" + expander + "' --header sample_exp.fds sample_exp_h.fds");
  row("sample.fds, the same copy with an image header", "sample.fds", "sample_exp_h.fds");
  fs::remove("sample_exp_h.fds");

  std::vector<fs::path> real;
  if (fs::exists(images)) {
    for (const auto& entry : fs::directory_iterator(images)) {
      if (entry.path().extension() == ".fds") real.push_back(entry.path());
    }
  }
  std::sort(real.begin(), real.end());
  for (const fs::path& path : real) {
    fs::copy_file(path, "game.fds", fs::copy_options::overwrite_existing);
    fs::permissions("game.fds", fs::perms::owner_write, fs::perm_options::add);
    // File 0 grows by 100 (256) bytes; its second half, and what it gains
    // but the last 80 bytes, becomes one byte.
    edited_copy("game.fds", "game_exp.fds", [](std::vector<char>& data) {
      const std::size_t half = data.size() / 2;
      data.resize(data.size() + 0x100, 0);
      std::fill(data.begin() + static_cast<std::ptrdiff_t>(half), data.end() - 0x80, 'T');
    });
    row(path.filename().string() + ", file 0 grown and edited", "game.fds", "game_exp.fds");
  }
  if (fs::exists(images / "famistudio-fds-patched.fds")) {
    fs::copy_file(images / "famistudio-fds-patched.fds", "game.fds",
                  fs::copy_options::overwrite_existing);
    edited_copy("game.fds", "game_exp.fds", [](std::vector<char>& data) {
      data.resize(0x1400, 0);
      std::fill_n(data.begin() + 0x1200, 360, 'T');
    });
    row("famistudio-fds-patched.fds, 128a to 1400", "game.fds", "game_exp.fds", 200);
  }
  fs::remove("game.fds");
  fs::remove("game_exp.fds");

  for (const char* name : {"files8x255", "sides300", "sides600", "sides2000"}) {
    const std::string base = name;
    run("'" + expander + "' " + base + ".fds " + base + "_exp.fds " + base + ".txt");
    if (base == "files8x255") {
      row(base + ", every file grown", base + ".fds", base + "_exp.fds", 0, 1.5);
    } else {
      row(base + ", a file grown on sides 1 to 8", base + ".fds", base + "_exp.fds");
    }
  }
  return missed ? 1 : 0;
}
