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
// FOLDER holds the cases make_bench_cases and make_sample write; the cases
// themselves are the tables of bench/bench_cases.cc.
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

#include "bench_cases.h"

namespace {

namespace fs = std::filesystem;

using bench::bench_case;
using bench::command;
using bench::expander_on;
using bench::scaling_case;
using bench::tools;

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
  for (const bench_case& c : bench::cases(t)) {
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
  for (const scaling_case& c : bench::scaling_cases(t)) {
    if (c.label.find(words) != std::string::npos) measure_scaling(t, c, runs);
  }
  return 0;
}
