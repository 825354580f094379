// Times whole runs of the two programs against a baseline: cp of the same
// image, or for fdsinfo --check with a long list the expander's run with that
// list. Each round runs both once, in turn, the one that goes first
// alternating from round to round; every expander case is timed writing a new
// file and again writing over an older copy (the re-run a user makes).
// fdsinfo --extract is timed into a new folder, and fdsinfo on an image from
// a pipe counts the pipe's writer too (its peak memory is fdsinfo's).
// Reports the medians of each, the median of the per-round ratios with its
// spread (the middle half of the ratios), and the program's peak memory.
//
//   bench_runner EXPANDER FDSINFO FOLDER RUNS
//
// FOLDER holds the cases make_bench_cases and make_sample write.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct sample {
  double milliseconds;
  long peak_kib;
};

// Runs `argv` in `folder` with `input` as standard input and standard output
// discarded; exits the benchmark if it fails (fdsinfo --check may end with 1).
sample run(const std::string& folder, const std::vector<std::string>& argv,
           const std::string& input, int most_status = 0) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out, 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) > most_status) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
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

// A program's run and the baseline it is measured against.
struct job {
  std::string label;
  std::vector<std::string> program;
  std::string input;
  std::vector<std::string> baseline;
  std::string baseline_input;
  std::string image;                        // for its size
  std::vector<std::string> removed_before;  // outputs a fresh run must not find
  int most_status = 0;
};

void measure(const std::string& folder, const job& j, int runs) {
  std::vector<double> program_ms;
  std::vector<double> baseline_ms;
  std::vector<double> ratios;
  long peak = 0;
  for (int r = 0; r < runs + 2; ++r) {  // the first two warm the caches
    sample e{};
    sample b{};
    const auto time_program = [&] {
      for (const auto& name : j.removed_before) std::filesystem::remove_all(folder + "/" + name);
      e = run(folder, j.program, j.input, j.most_status);
    };
    const auto time_baseline = [&] {
      for (const auto& name : j.removed_before) std::filesystem::remove_all(folder + "/" + name);
      b = run(folder, j.baseline, j.baseline_input);
    };
    if (r % 2 == 0) {
      time_program();
      time_baseline();
    } else {
      time_baseline();
      time_program();
    }
    if (r < 2) continue;
    program_ms.push_back(e.milliseconds);
    baseline_ms.push_back(b.milliseconds);
    ratios.push_back(e.milliseconds / b.milliseconds);
    peak = std::max(peak, e.peak_kib);
  }
  const auto image = std::filesystem::file_size(folder + "/" + j.image);
  std::printf("%-34s %9.0f %10.2f %11.2f %7.2f %6.2f-%-6.2f %9ld\n", j.label.c_str(),
              static_cast<double>(image) / 1024.0, quantile(program_ms, 0.5),
              quantile(baseline_ms, 0.5), quantile(ratios, 0.5), quantile(ratios, 0.25),
              quantile(ratios, 0.75), peak);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bench_runner EXPANDER FDSINFO FOLDER RUNS\n");
    return 2;
  }
  const std::string expander = std::filesystem::absolute(argv[1]).string();
  const std::string fdsinfo = std::filesystem::absolute(argv[2]).string();
  const std::string folder = argv[3];
  const int runs = std::atoi(argv[4]);
  const std::vector<std::string> cp = {"/bin/cp"};
  const auto cp_of = [&cp](const std::string& image) {
    std::vector<std::string> args = cp;
    args.push_back(image);
    args.push_back("cp_copy.fds");
    return args;
  };
  std::vector<job> jobs;
  for (const char* name :
       {"files8x255", "files8x255-list2", "sides300", "sides600", "sides2000", "sample"}) {
    for (const bool over_older : {false, true}) {
      job j;
      j.label = std::string("expander ") + name + (over_older ? " (over older)" : "");
      j.program = {expander};
      j.input = std::string(name) + ".answers";
      j.baseline = cp_of(std::string(name) + ".fds");
      j.baseline_input = "/dev/null";
      j.image = std::string(name) + ".fds";
      if (!over_older) j.removed_before = {std::string(name) + "_exp.fds", "cp_copy.fds"};
      jobs.push_back(j);
    }
  }
  const std::vector<std::pair<std::string, std::vector<std::string>>> modes = {
      {"fdsinfo sides600", {fdsinfo, "sides600.fds"}},
      {"fdsinfo --check sides600", {fdsinfo, "--check", "sides600.txt", "sides600.fds"}},
      {"fdsinfo --verify sides600", {fdsinfo, "--verify", "sides600.fds", "sides600_exp.fds"}},
  };
  for (const auto& [label, program] : modes) {
    job j;
    j.label = label;
    j.program = program;
    j.input = "/dev/null";
    j.baseline = cp_of("sides600.fds");
    j.baseline_input = "/dev/null";
    j.image = "sides600.fds";
    j.most_status = 1;
    jobs.push_back(j);
  }
  // --extract writes a new folder each time; an image from a pipe is read
  // whole before anything is shown.
  struct extraction {
    const char* label;
    const char* image;
  };
  for (const extraction& e : {extraction{"fdsinfo --extract sides600", "sides600.fds"},
                              extraction{"fdsinfo --extract walks-far", "walks-far.fds"}}) {
    job j;
    j.label = e.label;
    j.program = {fdsinfo, "--extract", e.image, "extracted"};
    j.input = "/dev/null";
    j.baseline = cp_of(e.image);
    j.baseline_input = "/dev/null";
    j.image = e.image;
    j.removed_before = {"extracted", "cp_copy.fds"};
    jobs.push_back(j);
  }
  // --files reads back the folder --extract wrote, one side at a time.
  job from_folder;
  from_folder.label = "expander --files, 600 sides";
  from_folder.program = {expander, "--files", "sides600-files", "sides600.fds", "files_copy.fds"};
  from_folder.input = "/dev/null";
  from_folder.baseline = cp_of("sides600.fds");
  from_folder.baseline_input = "/dev/null";
  from_folder.image = "sides600.fds";
  from_folder.removed_before = {"files_copy.fds", "cp_copy.fds"};
  jobs.push_back(from_folder);
  job piped;
  piped.label = "fdsinfo sides3000, from a pipe";
  piped.program = {"/bin/sh", "-c", "cat sides3000.fds | \"$0\" /dev/stdin", fdsinfo};
  piped.input = "/dev/null";
  piped.baseline = cp_of("sides3000.fds");
  piped.baseline_input = "/dev/null";
  piped.image = "sides3000.fds";
  jobs.push_back(piped);

  job long_list;
  long_list.label = "fdsinfo --check, 51000 lines (vs run)";
  long_list.program = {fdsinfo, "--check", "long-list.txt", "files8x255.fds"};
  long_list.input = "/dev/null";
  long_list.baseline = {expander};
  long_list.baseline_input = "long-list.answers";
  long_list.image = "files8x255.fds";
  long_list.most_status = 1;
  jobs.push_back(long_list);

  std::printf("%-34s %9s %10s %11s %7s %13s %9s\n", "case", "image KiB", "program ms",
              "baseline ms", "ratio", "ratio spread", "peak KiB");
  // --verify reads the expander's copy of sides600.
  run(folder, {expander}, "sides600.answers");
  std::filesystem::remove_all(folder + "/sides600-files");
  run(folder, {fdsinfo, "--extract", "sides600.fds", "sides600-files"}, "/dev/null");
  for (const job& j : jobs) measure(folder, j, runs);
  return 0;
}
