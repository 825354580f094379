// Times whole runs of the two programs against a baseline, case by case, and
// prints one Markdown table row per case.
//
// Each round runs every command of a case once: the program, its baseline
// (one command or several whose times add up) and, where the case copies an
// image, the floor program (bench/floor_copy.cc) copying that image. The
// order rotates from round to round, and every output is removed before the
// command that writes it, so a baseline `cp` always writes a new file; only a
// case "over an older copy" keeps the program's copy from the round before.
// The first two rounds warm the caches and are not counted.
//
// For each case: the median times, the median of the per-round ratios of the
// program to its baseline with their interquartile range, the case's limit on
// that ratio, the floor's median ratio to the same baseline, and the
// program's peak memory (the maximum resident set getrusage gives for the
// child and what it waited for).
//
//   bench_runner EXPANDER FDSINFO FLOOR FOLDER RUNS [WORDS]
//
// With WORDS, only the cases whose label holds that text are timed.
//
// FOLDER holds the cases make_bench_cases and make_sample write. A new case
// is one entry of the table in cases().
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A command run in the folder: its arguments (the first a path), what it
// reads as standard input, the outputs removed before it runs, and the
// highest exit status that still counts as success (fdsinfo --check says 1
// for a list it finds fault with).
struct command {
  std::vector<std::string> argv;
  std::string input = "/dev/null";
  std::vector<std::string> outputs;
  int most_status = 0;
};

struct sample {
  double milliseconds = 0;
  long peak_kib = 0;
};

// Runs `c` in `folder` with standard output discarded; exits the benchmark
// if it fails.
sample run(const std::string& folder, const command& c) {
  for (const auto& name : c.outputs) fs::remove_all(folder + "/" + name);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int in = open(c.input.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);  // the doubled list's warnings are part of its run, not of the table
    std::vector<char*> args;
    for (const auto& a : c.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) > c.most_status) {
    std::fprintf(stderr, "%s failed\n", c.argv[0].c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss};
}

// The value at fraction `at` (0 to 1) of the sorted values.
double quantile(std::vector<double> v, double at) {
  std::sort(v.begin(), v.end());
  const double place = at * static_cast<double>(v.size() - 1);
  const auto low = static_cast<std::size_t>(place);
  const std::size_t high = std::min(low + 1, v.size() - 1);
  return v[low] + (v[high] - v[low]) * (place - static_cast<double>(low));
}

struct bench_case {
  std::string label;
  std::string image;  // its size is shown; the floor copies it
  command program;
  std::vector<command> baseline;  // their times add up
  double limit;                   // the most the ratio may be; 0 for none
  bool floor = true;              // time the floor program copying `image`
};

// The programs and folders the cases name.
struct tools {
  std::string expander, fdsinfo, floor, folder;
};

// `cp` of `image` to a new file.
command cp_of(const std::string& image) {
  return {{"/bin/cp", image, "cp_copy.fds"}, "/dev/null", {"cp_copy.fds"}};
}

// The expander's dialogue on CASE.answers, writing CASE_exp.fds; `fresh`
// removes the copy first, or else the run writes over the copy of the round
// before.
command expander_on(const tools& t, const std::string& name, bool fresh) {
  command c{{t.expander}, name + ".answers", {}};
  if (fresh) c.outputs = {name + "_exp.fds"};
  return c;
}

// Every .bin file of the folder `name`, in the order of their names.
std::vector<std::string> bin_files(const tools& t, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(t.folder + "/" + name)) {
    if (entry.is_regular_file()) found.push_back(fs::relative(entry.path(), t.folder).string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A copy of the extracted folder `from` whose every side is rebuilt: in its
// manifest the last file's line moves to the front, and a file of 100 bytes
// is added behind the rest.
void make_rebuilt(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
  for (const auto& side : fs::directory_iterator(to)) {
    const fs::path manifest = side.path() / "files.txt";
    std::ifstream in(manifest);
    std::vector<std::string> head, files;
    for (std::string line; std::getline(in, line);) {
      const bool file_line = line.size() > 2 &&
                             std::isxdigit(static_cast<unsigned char>(line[0])) &&
                             std::isxdigit(static_cast<unsigned char>(line[1])) && line[2] == ' ';
      (file_line ? files : head).push_back(line);
    }
    in.close();
    if (!files.empty()) {
      files.insert(files.begin(), files.back());
      files.pop_back();
    }
    files.push_back("F0 F0 ADDED PRG 6000 100");
    std::ofstream out(manifest, std::ios::trunc);
    for (const std::string& line : head) out << line << "\n";
    for (const std::string& line : files) out << line << "\n";
    std::ofstream(side.path() / "F0-ADDED___.bin", std::ios::binary) << std::string(0x100, 'A');
  }
}

std::vector<bench_case> cases(const tools& t) {
  const auto fdsinfo = [&t](std::vector<std::string> args, int most_status = 1) {
    args.insert(args.begin(), t.fdsinfo);
    return command{args, "/dev/null", {}, most_status};
  };
  command cat_files{{"/bin/cat"}, "/dev/null", {}};
  for (const auto& file : bin_files(t, "sides600-files")) cat_files.argv.push_back(file);
  command extract = fdsinfo({"--extract", "sides600.fds", "extracted"}, 0);
  extract.outputs = {"extracted"};
  command extract_far = fdsinfo({"--extract", "walks-far.fds", "extracted"}, 0);
  extract_far.outputs = {"extracted"};
  command from_folder{{t.expander, "--files", "sides600-files", "sides600.fds", "files_copy.fds"},
                      "/dev/null",
                      {"files_copy.fds"}};
  command cat_rebuilt{{"/bin/cat"}, "/dev/null", {}};
  for (const auto& file : bin_files(t, "sides600-rebuilt")) cat_rebuilt.argv.push_back(file);
  command rebuilt{{t.expander, "--files", "sides600-rebuilt", "sides600.fds", "files_copy.fds"},
                  "/dev/null",
                  {"files_copy.fds"}};
  // `cp -r` of the folder an extraction writes, to a new folder.
  const auto cp_folder = [](const std::string& folder) {
    return command{{"/bin/cp", "-r", folder, "cp_folder"}, "/dev/null", {"cp_folder"}};
  };
  // The release: a patch from sides600 to its copy written anew each round,
  // and that patch (sides600.bps, made once beforehand) applied.
  command patch = fdsinfo({"--patch", "sides600.fds", "sides600_exp.fds", "made.bps"}, 0);
  patch.outputs = {"made.bps"};
  command apply = fdsinfo({"--apply", "sides600.bps", "sides600.fds", "applied.fds"}, 0);
  apply.outputs = {"applied.fds"};
  command apply_ips = fdsinfo({"--apply", "gib.ips", "gib.fds", "applied.fds"}, 0);
  apply_ips.outputs = {"applied.fds"};
  // Patches of a few dozen bytes for a 1 GiB image (make_bench_cases):
  // one doubles its target, to a file; one makes a run, to a pipe.
  command doubling = fdsinfo({"--apply", "doubling.bps", "source256.bin", "doubled.fds"}, 0);
  doubling.outputs = {"doubled.fds"};
  const command run_to_pipe{
      {"/bin/sh", "-c", "\"$0\" --apply run.bps empty.bin /dev/stdout | cat", t.fdsinfo},
      "/dev/null",
      {}};
  const command zeros_to_file{
      {"/bin/sh", "-c", "head -c 1073741824 /dev/zero > zeros.bin"}, "/dev/null", {"zeros.bin"}};
  const command zeros_to_pipe{
      {"/bin/sh", "-c", "head -c 1073741824 /dev/zero | cat"}, "/dev/null", {}};
  const command piped{
      {"/bin/sh", "-c", "cat sides3000.fds | \"$0\" /dev/stdin", t.fdsinfo}, "/dev/null", {}};
  const command piped_copy{{"/bin/sh", "-c", "cat sides3000.fds | cp /dev/stdin cp_copy.fds"},
                           "/dev/null",
                           {"cp_copy.fds"}};
  return {
      {"expander, the bundled sample",
       "sample.fds",
       expander_on(t, "sample", true),
       {cp_of("sample.fds")},
       0.6},
      {"the same, over an older copy",
       "sample.fds",
       expander_on(t, "sample", false),
       {cp_of("sample.fds")},
       1.25},
      {"expander, 8 sides x 255 files, every file listed",
       "files8x255.fds",
       expander_on(t, "files8x255", true),
       {cp_of("files8x255.fds")},
       0.9},
      {"the same, over an older copy",
       "files8x255.fds",
       expander_on(t, "files8x255", false),
       {cp_of("files8x255.fds")},
       1.25},
      {"the same, each entry listed twice, against the plain list's run",
       "files8x255.fds",
       expander_on(t, "files8x255-list2", true),
       {expander_on(t, "files8x255", true)},
       1.2,
       false},
      {"the same, each section listed twice, against the plain list's run",
       "files8x255.fds",
       expander_on(t, "files8x255-sections2", true),
       {expander_on(t, "files8x255", true)},
       1.2,
       false},
      {"the same, entries and sections repeated mixed, against the plain list's run",
       "files8x255.fds",
       expander_on(t, "files8x255-mix", true),
       {expander_on(t, "files8x255", true)},
       1.2,
       false},
      {"expander, 300 sides x 4 files",
       "sides300.fds",
       expander_on(t, "sides300", true),
       {cp_of("sides300.fds")},
       1.0},
      {"expander, 600 sides x 4 files",
       "sides600.fds",
       expander_on(t, "sides600", true),
       {cp_of("sides600.fds")},
       1.0},
      {"the same, over an older copy",
       "sides600.fds",
       expander_on(t, "sides600", false),
       {cp_of("sides600.fds")},
       1.25},
      {"expander, 2000 sides x 4 files",
       "sides2000.fds",
       expander_on(t, "sides2000", true),
       {cp_of("sides2000.fds")},
       1.0},
      {"`fdsinfo`, 600 sides",
       "sides600.fds",
       fdsinfo({"sides600.fds"}),
       {cp_of("sides600.fds")},
       1.0},
      {"`fdsinfo --check`, 600 sides",
       "sides600.fds",
       fdsinfo({"--check", "sides600.txt", "sides600.fds"}),
       {cp_of("sides600.fds")},
       1.0},
      {"`fdsinfo --verify`, 600 sides and their copy",
       "sides600.fds",
       fdsinfo({"--verify", "sides600.fds", "sides600_exp.fds"}),
       {cp_of("sides600.fds")},
       1.0},
      {"`fdsinfo` on 3000 sides from a pipe, with its writer, against `cat | cp /dev/stdin`",
       "sides3000.fds",
       piped,
       {piped_copy},
       1.5},
      {"`fdsinfo --extract`, 600 sides, against `cp -r` of its folder",
       "sides600.fds",
       extract,
       {cp_folder("sides600-files")},
       1.5,
       false},
      {"`fdsinfo --extract`, sides whose files run far past them, against `cp -r` of its folder",
       "walks-far.fds",
       extract_far,
       {cp_folder("walks-far-files")},
       1.5,
       false},
      {"`expander --files`, 600 sides, against `cat` of the folder and `cp`",
       "sides600.fds",
       from_folder,
       {cat_files, cp_of("sides600.fds")},
       1.5,
       false},
      {"`expander --files`, 600 sides rebuilt from their manifests (a file moved, one added), "
       "against `cat` of the folder and `cp`",
       "sides600.fds",
       rebuilt,
       {cat_rebuilt, cp_of("sides600.fds")},
       1.5,
       false},
      {"`fdsinfo --check`, a list of 51,000 lines, against the expander's run",
       "files8x255.fds",
       fdsinfo({"--check", "long-list.txt", "files8x255.fds"}),
       {expander_on(t, "long-list", true)},
       1.5,
       false},
      {"`fdsinfo --patch`, 600 sides and their copy, against `cp` of the copy",
       "sides600_exp.fds",
       patch,
       {cp_of("sides600_exp.fds")},
       2.0,
       false},
      {"`fdsinfo --apply`, that patch to 600 sides, against `cp` of the copy",
       "sides600_exp.fds",
       apply,
       {cp_of("sides600_exp.fds")},
       2.0,
       false},
      {"`fdsinfo --apply`, a one-record IPS patch to 1 GiB, against `cp` of the image",
       "gib.fds",
       apply_ips,
       {cp_of("gib.fds")},
       0,
       false},
      {"`fdsinfo --hash`, 600 sides, against `md5sum`, `sha1sum` and `sha256sum`",
       "sides600_exp.fds",
       fdsinfo({"--hash", "sides600_exp.fds"}, 0),
       {{{"/usr/bin/md5sum", "sides600_exp.fds"}, "/dev/null", {}},
        {{"/usr/bin/sha1sum", "sides600_exp.fds"}, "/dev/null", {}},
        {{"/usr/bin/sha256sum", "sides600_exp.fds"}, "/dev/null", {}}},
       1.0,
       false},
      {"`fdsinfo --apply`, a " + std::to_string(fs::file_size(t.folder + "/doubling.bps")) +
           "-byte patch that doubles its target to 1 GiB, to a file, against `head -c` of zeros",
       "doubling.bps",
       doubling,
       {zeros_to_file},
       0,
       false},
      {"`fdsinfo --apply`, a " + std::to_string(fs::file_size(t.folder + "/run.bps")) +
           "-byte patch for a run of 1 GiB, to a pipe, against `head -c` of zeros to the pipe",
       "run.bps",
       run_to_pipe,
       {zeros_to_pipe},
       0,
       false},
  };
}

// A dimension of the input timed at N and at 2N: the time should at most
// about double.
struct scaling_case {
  std::string label, n, twice_n;
  command at_n, at_twice_n;
  double limit = 2.2;
};

std::vector<scaling_case> scaling_cases(const tools& t) {
  const auto fdsinfo = [&t](std::vector<std::string> args, int most_status = 1) {
    args.insert(args.begin(), t.fdsinfo);
    return command{args, "/dev/null", {}, most_status};
  };
  const auto check = [&](const std::string& list, const std::string& image) {
    return fdsinfo({"--check", list, image});
  };
  const auto expander = [&t](const std::string& name) { return expander_on(t, name, true); };
  const auto extract = [&](const std::string& image) {
    command c = fdsinfo({"--extract", image, "extracted"}, 0);
    c.outputs = {"extracted"};
    return c;
  };
  const auto files = [&t](const std::string& folder, const std::string& image) {
    return command{
        {t.expander, "--files", folder, image, "files_copy.fds"}, "/dev/null", {"files_copy.fds"}};
  };
  const auto apply = [&](const std::string& patch) {
    command c = fdsinfo({"--apply", patch, "files8x255.fds", "applied.fds"}, 0);
    c.outputs = {"applied.fds"};
    return c;
  };
  const auto make_ips = [&](const std::string& copy) {
    command c = fdsinfo({"--patch", "files8x255.fds", copy, "made.ips"}, 0);
    c.outputs = {"made.ips"};
    return c;
  };
  const auto to_qd = [&](const std::string& image) {
    command c = fdsinfo({"--to-qd", image, "made.qd"}, 0);
    c.outputs = {"made.qd"};
    return c;
  };
  const auto from_qd = [&](const std::string& qd) {
    command c = fdsinfo({"--from-qd", qd, "made.fds"}, 0);
    c.outputs = {"made.fds"};
    return c;
  };
  return {
      {"list lines of `a;`, `fdsinfo --check`", "20,000", "40,000",
       check("a20000.txt", "files8x255.fds"), check("a40000.txt", "files8x255.fds")},
      {"list lines of `a;`, expander", "20,000", "40,000", expander("a20000"), expander("a40000")},
      {"sections, `;1` and an entry repeated, `fdsinfo --check`", "10,000", "20,000",
       check("sections10000.txt", "files8x255.fds"), check("sections20000.txt", "files8x255.fds")},
      {"sections repeated, expander", "10,000", "20,000", expander("sections10000"),
       expander("sections20000")},
      {"entries for one file, `fdsinfo --check`", "20,000", "40,000",
       check("entries20000.txt", "files8x255.fds"), check("entries40000.txt", "files8x255.fds")},
      {"entries for one file, expander", "20,000", "40,000", expander("entries20000"),
       expander("entries40000")},
      {"sides, expander", "300", "600", expander("sides300"), expander("sides600")},
      {"sides, `fdsinfo --check`", "300", "600", check("sides300.txt", "sides300.fds"),
       check("sides600.txt", "sides600.fds")},
      {"files of a side, all overlapping once grown, `fdsinfo --check`", "128", "255",
       check("overlap128.txt", "overlap128.fds"), check("overlap255.txt", "overlap255.fds")},
      {"files of a side, all overlapping once grown, expander", "128", "255",
       expander("overlap128"), expander("overlap255")},
      {"files behind the counted ones, `fdsinfo`", "10,000", "20,000",
       fdsinfo({"behind10000.fds"}, 0), fdsinfo({"behind20000.fds"}, 0)},
      {"folder entries, `fdsinfo --extract`", "10,000", "20,000", extract("behind10000.fds"),
       extract("behind20000.fds")},
      {"folder entries, `fdsinfo --check DIR`", "10,000", "20,000",
       check("behind10000-files", "behind10000.fds"),
       check("behind20000-files", "behind20000.fds")},
      {"folder entries, `expander --files`", "10,000", "20,000",
       files("behind10000-files", "behind10000.fds"),
       files("behind20000-files", "behind20000.fds")},
      {"patch records, `fdsinfo --patch` of an IPS patch", "5,000", "10,000",
       make_ips("edits5000.fds"), make_ips("edits10000.fds")},
      {"patch records, `fdsinfo --apply` of an IPS patch", "5,000", "10,000",
       apply("edits5000.ips"), apply("edits10000.ips")},
      {"patch actions, `fdsinfo --apply` of a BPS patch", "5,000 edits", "10,000 edits",
       apply("edits5000.bps"), apply("edits10000.bps")},
      {"manifest file lines, `expander --files`", "128", "255",
       files("manifest128-files", "manifest128.fds"),
       files("manifest255-files", "manifest255.fds")},
      {"manifest file lines, `fdsinfo --check DIR`", "128", "255",
       check("manifest128-files", "manifest128.fds"),
       check("manifest255-files", "manifest255.fds")},
      {"manifest comment lines, `expander --files`", "10,000", "20,000",
       files("comments10000-files", "manifest128.fds"),
       files("comments20000-files", "manifest128.fds")},
      {"manifest comment lines, `fdsinfo --check DIR`", "10,000", "20,000",
       check("comments10000-files", "manifest128.fds"),
       check("comments20000-files", "manifest128.fds")},
      {"`.qd` blocks, `fdsinfo --to-qd`", "300 sides", "600 sides", to_qd("sides300.fds"),
       to_qd("sides600.fds")},
      {"`.qd` blocks, `fdsinfo --from-qd`", "300 sides", "600 sides", from_qd("sides300.qd"),
       from_qd("sides600.qd")},
  };
}

// Times a scaling case, the two runs of a round in an order that turns.
void measure_scaling(const tools& t, const scaling_case& c, int runs) {
  std::vector<double> at_n, at_twice_n, ratios;
  long peak = 0;
  for (int round = 0; round < runs + 2; ++round) {
    sample n, twice_n;
    if (round % 2 == 0) {
      n = run(t.folder, c.at_n);
      twice_n = run(t.folder, c.at_twice_n);
    } else {
      twice_n = run(t.folder, c.at_twice_n);
      n = run(t.folder, c.at_n);
    }
    if (round < 2) continue;
    at_n.push_back(n.milliseconds);
    at_twice_n.push_back(twice_n.milliseconds);
    ratios.push_back(twice_n.milliseconds / n.milliseconds);
    peak = std::max(peak, twice_n.peak_kib);
  }
  const double ratio = quantile(ratios, 0.5);
  std::printf("| %s | %s | %s | %.2f | %.2f | %.2f | %.2f-%.2f | %s%.1f | %ld |\n", c.label.c_str(),
              c.n.c_str(), c.twice_n.c_str(), quantile(at_n, 0.5), quantile(at_twice_n, 0.5), ratio,
              quantile(ratios, 0.25), quantile(ratios, 0.75), ratio <= c.limit ? "" : "**over** ",
              c.limit, peak);
  std::fflush(stdout);
}

void measure(const tools& t, const bench_case& c, int runs) {
  // The commands of a round: the program, its baseline as one, the floor.
  const command floor{{t.floor, c.image, "floor_copy.fds"}, "/dev/null", {"floor_copy.fds"}};
  const int commands = c.floor ? 3 : 2;
  std::vector<double> program_ms, baseline_ms, ratios, floor_ratios;
  long peak = 0;
  for (int round = 0; round < runs + 2; ++round) {
    sample program;
    double baseline = 0;
    double floor_ms = 0;
    for (int k = 0; k < commands; ++k) {
      switch ((round + k) % commands) {
        case 0:
          program = run(t.folder, c.program);
          break;
        case 1:
          for (const command& b : c.baseline) baseline += run(t.folder, b).milliseconds;
          break;
        default:
          floor_ms = run(t.folder, floor).milliseconds;
      }
    }
    if (round < 2) continue;
    program_ms.push_back(program.milliseconds);
    baseline_ms.push_back(baseline);
    ratios.push_back(program.milliseconds / baseline);
    if (c.floor) floor_ratios.push_back(floor_ms / baseline);
    peak = std::max(peak, program.peak_kib);
  }
  const double ratio = quantile(ratios, 0.5);
  char floor_text[16] = "-";
  if (c.floor) std::snprintf(floor_text, sizeof floor_text, "%.2f", quantile(floor_ratios, 0.5));
  char limit_text[24] = "-";
  if (c.limit > 0) {
    std::snprintf(limit_text, sizeof limit_text, "%s%.2f", ratio <= c.limit ? "" : "**over** ",
                  c.limit);
  }
  std::printf("| %s | %.0f | %.2f | %.2f | %.2f | %.2f-%.2f | %s | %s | %ld |\n", c.label.c_str(),
              static_cast<double>(fs::file_size(t.folder + "/" + c.image)) / 1024.0,
              quantile(program_ms, 0.5), quantile(baseline_ms, 0.5), ratio, quantile(ratios, 0.25),
              quantile(ratios, 0.75), limit_text, floor_text, peak);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: bench_runner EXPANDER FDSINFO FLOOR FOLDER RUNS [WORDS]\n");
    return 2;
  }
  const tools t{fs::absolute(argv[1]).string(), fs::absolute(argv[2]).string(),
                fs::absolute(argv[3]).string(), argv[4]};
  const int runs = std::atoi(argv[5]);
  const std::string words = argc == 7 ? argv[6] : "";
  // --verify reads the expander's copy of sides600, --files the folder
  // --extract writes of it; each extraction is timed against copying the
  // folder it writes.
  run(t.folder, expander_on(t, "sides600", true));
  run(t.folder, {{t.fdsinfo, "--patch", "sides600.fds", "sides600_exp.fds", "sides600.bps"},
                 "/dev/null",
                 {"sides600.bps"}});
  for (const char* name : {"sides600", "walks-far"}) {
    const std::string folder = std::string(name) + "-files";
    run(t.folder,
        {{t.fdsinfo, "--extract", std::string(name) + ".fds", folder}, "/dev/null", {folder}});
  }
  make_rebuilt(t.folder + "/sides600-files", t.folder + "/sides600-rebuilt");
  std::printf(
      "| case | image KiB | program ms | baseline ms | ratio | ratio IQR | limit | floor | peak "
      "KiB |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (const bench_case& c : cases(t)) {
    if (c.label.find(words) != std::string::npos) measure(t, c, runs);
  }
  // The scaling table: each dimension of the input at N and at 2N. The
  // folders are those --extract writes of the images with files behind,
  // the .qd those --to-qd writes.
  for (const char* name : {"behind10000", "behind20000"}) {
    const std::string folder = std::string(name) + "-files";
    run(t.folder,
        {{t.fdsinfo, "--extract", std::string(name) + ".fds", folder}, "/dev/null", {folder}});
  }
  // The manifests: those --extract writes of one side of 128 and of 255
  // files, and the first's with 10,000 and 20,000 comment lines added.
  for (const char* name : {"manifest128", "manifest255"}) {
    const std::string folder = std::string(name) + "-files";
    run(t.folder,
        {{t.fdsinfo, "--extract", std::string(name) + ".fds", folder}, "/dev/null", {folder}});
  }
  for (int comments : {10000, 20000}) {
    const std::string to = t.folder + "/comments" + std::to_string(comments) + "-files";
    fs::remove_all(to);
    fs::copy(t.folder + "/manifest128-files", to, fs::copy_options::recursive);
    std::ofstream manifest(to + "/side1/files.txt", std::ios::app);
    for (int i = 0; i < comments; ++i) manifest << "; a note on the side's files\n";
  }
  for (const char* name : {"sides300", "sides600"}) {
    run(t.folder, {{t.fdsinfo, "--to-qd", std::string(name) + ".fds", std::string(name) + ".qd"},
                   "/dev/null",
                   {std::string(name) + ".qd"}});
  }
  for (const char* name : {"edits5000", "edits10000"}) {
    for (const char* kind : {".ips", ".bps"}) {
      run(t.folder, {{t.fdsinfo, "--patch", "files8x255.fds", std::string(name) + ".fds",
                      std::string(name) + kind},
                     "/dev/null",
                     {std::string(name) + kind}});
    }
  }
  std::printf(
      "\n| dimension | N | 2N | ms at N | ms at 2N | ratio | ratio IQR | limit | peak KiB at 2N "
      "|\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (const scaling_case& c : scaling_cases(t)) {
    if (c.label.find(words) != std::string::npos) measure_scaling(t, c, runs);
  }
  return 0;
}
