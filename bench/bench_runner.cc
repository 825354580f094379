// Times whole expander runs against cp of the same source image, side by side:
// each round runs both once, in turn, each writing a new file. Reports the
// median wall time of each, their ratio, and the expander's peak memory.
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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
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
  std::printf("%-18s %10s %12s %10s %7s %12s %9s\n", "case", "image KiB", "expander ms", "cp ms",
              "ratio", "peak KiB", "peak/img");
  for (int c = 4; c < argc; ++c) {
    const std::string name = argv[c];
    const auto image = std::filesystem::file_size(folder + "/" + name + ".fds");
    std::vector<double> expander_ms;
    std::vector<double> cp_ms;
    long peak = 0;
    for (int r = 0; r < runs + 2; ++r) {  // the first two warm the caches
      std::filesystem::remove(folder + "/" + name + "_exp.fds");
      std::filesystem::remove(folder + "/" + name + "_cp.fds");
      const sample e = run(folder, {expander}, name + ".answers");
      const sample p = run(folder, {"/bin/cp", name + ".fds", name + "_cp.fds"}, "/dev/null");
      if (r < 2) continue;
      expander_ms.push_back(e.milliseconds);
      cp_ms.push_back(p.milliseconds);
      peak = std::max(peak, e.peak_kib);
    }
    const double e = median(expander_ms);
    const double p = median(cp_ms);
    std::printf("%-18s %10.0f %12.2f %10.2f %7.2f %12ld %9.2f\n", name.c_str(), image / 1024.0, e,
                p, e / p, peak, peak * 1024.0 / static_cast<double>(image));
  }
  return 0;
}
