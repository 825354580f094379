// Times whole expander runs against cp of the same source image. Each round
// runs both once, in turn, the one that goes first alternating from round to
// round; every case is timed writing a new file and again writing over an
// older copy (the re-run a user makes). Reports the medians of each, the
// median of the per-round ratios with its spread (the middle half of the
// ratios), and the expander's peak memory.
//
//   bench_runner EXPANDER FOLDER RUNS CASE...
//
// FOLDER holds CASE.fds and CASE.answers for every CASE (make_bench_cases).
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
// discarded; exits the benchmark if it fails.
sample run(const std::string& folder, const std::vector<std::string>& argv,
           const std::string& input) {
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
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: bench_runner EXPANDER FOLDER RUNS CASE...\n");
    return 2;
  }
  const std::string expander = std::filesystem::absolute(argv[1]).string();
  const std::string folder = argv[2];
  const int runs = std::atoi(argv[3]);
  std::printf("%-24s %9s %11s %8s %7s %13s %9s\n", "case", "image KiB", "expander ms", "cp ms",
              "ratio", "ratio spread", "peak KiB");
  for (int c = 4; c < argc; ++c) {
    for (const bool over_older : {false, true}) {
      const std::string name = argv[c];
      const std::string copy = folder + "/" + name + "_exp.fds";
      const std::string copied = folder + "/" + name + "_cp.fds";
      const auto image = std::filesystem::file_size(folder + "/" + name + ".fds");
      std::vector<double> expander_ms;
      std::vector<double> cp_ms;
      std::vector<double> ratios;
      long peak = 0;
      for (int r = 0; r < runs + 2; ++r) {  // the first two warm the caches
        sample e{};
        sample p{};
        const auto time_expander = [&] {
          if (!over_older) std::filesystem::remove(copy);
          e = run(folder, {expander}, name + ".answers");
        };
        const auto time_cp = [&] {
          if (!over_older) std::filesystem::remove(copied);
          p = run(folder, {"/bin/cp", name + ".fds", name + "_cp.fds"}, "/dev/null");
        };
        if (r % 2 == 0) {
          time_expander();
          time_cp();
        } else {
          time_cp();
          time_expander();
        }
        if (r < 2) continue;
        expander_ms.push_back(e.milliseconds);
        cp_ms.push_back(p.milliseconds);
        ratios.push_back(e.milliseconds / p.milliseconds);
        peak = std::max(peak, e.peak_kib);
      }
      std::filesystem::remove(copy);
      std::filesystem::remove(copied);
      const std::string label = name + (over_older ? " (over older)" : "");
      std::printf("%-24s %9.0f %11.2f %8.2f %7.2f %6.2f-%-6.2f %9ld\n", label.c_str(),
                  static_cast<double>(image) / 1024.0, quantile(expander_ms, 0.5),
                  quantile(cp_ms, 0.5), quantile(ratios, 0.5), quantile(ratios, 0.25),
                  quantile(ratios, 0.75), peak);
    }
  }
  return 0;
}
