// The cases bench_runner times: the table of programs against their
// baselines, and the table of the input's dimensions at N and at 2N.
#ifndef BENCH_BENCH_CASES_H_
#define BENCH_BENCH_CASES_H_

#include <string>
#include <vector>

namespace bench {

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

struct bench_case {
  std::string label;
  std::string image;  // its size is shown; the floor copies it
  command program;
  std::vector<command> baseline;  // their times add up
  double limit;                   // the most the ratio may be; 0 for none
  bool floor = true;              // time the floor program copying `image`
};

// A dimension of the input timed at N and at 2N: the time should at most
// about double.
struct scaling_case {
  std::string label, n, twice_n;
  command at_n, at_twice_n;
  double limit = 2.2;
};

// The programs and folders the cases name.
struct tools {
  std::string expander, fdsinfo, floor, folder;
};

// The expander's dialogue on CASE.answers, writing CASE_exp.fds; `fresh`
// removes the copy first, or else the run writes over the copy of the round
// before.
command expander_on(const tools& t, const std::string& name, bool fresh);

// The cases of the first table, in the order they are printed. Reads the
// folder: the files of sides600-files and sides600-rebuilt, and the sizes of
// the patches the labels give.
std::vector<bench_case> cases(const tools& t);

// The cases of the scaling table, in the order they are printed.
std::vector<scaling_case> scaling_cases(const tools& t);

}  // namespace bench

#endif  // BENCH_BENCH_CASES_H_
