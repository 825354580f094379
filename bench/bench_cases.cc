// The two tables of cases bench_runner times. A new case is one entry of
// the table in cases() or scaling_cases().
#include "bench_cases.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

namespace {

namespace fs = std::filesystem;

// `cp` of `image` to a new file.
command cp_of(const std::string& image) {
  // The names are relative because run() changes into the benchmark folder before execv. Many
  // cases share cp_copy.fds, which works because commands run one at a time and the old copy is
  // removed before each.
  return {{"/bin/cp", image, "cp_copy.fds"}, "/dev/null", {"cp_copy.fds"}};
}

// Every .bin file of the folder `name`, in the order of their names.
std::vector<std::string> bin_files(const tools& t, const std::string& name) {
  std::vector<std::string> found;
  // The walk is recursive because an extraction puts its files in one folder per side. A missing
  // folder makes the iterator throw, so the extraction has to come before the call.
  for (const auto& entry : fs::recursive_directory_iterator(t.folder + "/" + name)) {
    // Directories are skipped, as cat cannot read them. The path is made relative to t.folder
    // because the command runs inside that folder; with a relative t.folder, a path that still
    // began with it would be resolved twice.
    if (entry.is_regular_file()) found.push_back(fs::relative(entry.path(), t.folder).string());
  }
  // Directory iteration has no fixed order, so the sort gives cat the same argument order in each
  // run of the benchmark.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

// The program gets no arguments beyond its own path: the image, the copy and the list are named in
// the answers it reads from standard input. For "sides300" that is sides300.answers, which names
// sides300.fds, sides300_exp.fds and sides300.txt. most_status stays 0, so any other exit status
// ends the benchmark.
command expander_on(const tools& t, const std::string& name, bool fresh) {
  command c{{t.expander}, name + ".answers", {}};
  // Without this line run() has nothing to remove and the earlier copy stays in place. If there is
  // none at first, the two uncounted rounds leave one for the counted rounds. The name must match
  // the copy named in the answers file, or a stale copy would survive a fresh run.
  if (fresh) c.outputs = {name + "_exp.fds"};
  return c;
}

// Call this after the preparing runs in main: it lists sides600-files and sides600-rebuilt and
// takes the sizes of doubling.bps and run.bps at once, and a missing one throws. The file lists
// are fixed here, so files added to those folders later are not in the cat baselines.
std::vector<bench_case> cases(const tools& t) {
  // Status 1 passes by default, since a report with findings is still a finished run. The commands
  // that write an output, and --hash, pass 0, so a status of 1 from them ends the benchmark
  // instead of being timed.
  const auto fdsinfo = [&t](std::vector<std::string> args, int most_status = 1) {
    // The program's path goes in front because run() hands argv[0] to execv, which does not search
    // PATH.
    args.insert(args.begin(), t.fdsinfo);
    return command{args, "/dev/null", {}, most_status};
  };
  command cat_files{{"/bin/cat"}, "/dev/null", {}};
  // Each file becomes one argument of a single cat, so the baseline starts one process however
  // many files there are. The names must fit the system's limit on an argument list; beyond it
  // execv fails and run() reports the command as failed.
  for (const auto& file : bin_files(t, "sides600-files")) cat_files.argv.push_back(file);
  command extract = fdsinfo({"--extract", "sides600.fds", "extracted"}, 0);
  // An output may be a folder: run() uses remove_all, so the whole tree of the last round is gone
  // before the next extraction.
  extract.outputs = {"extracted"};
  command extract_far = fdsinfo({"--extract", "walks-far.fds", "extracted"}, 0);
  extract_far.outputs = {"extracted"};
  command from_folder{{t.expander, "--files", "sides600-files", "sides600.fds", "files_copy.fds"},
                      "/dev/null",
                      {"files_copy.fds"}};
  command cat_rebuilt{{"/bin/cat"}, "/dev/null", {}};
  // The rebuilt folder needs a list of its own, because each of its sides holds an added file that
  // the plain list does not name.
  for (const auto& file : bin_files(t, "sides600-rebuilt")) cat_rebuilt.argv.push_back(file);
  command rebuilt{{t.expander, "--files", "sides600-rebuilt", "sides600.fds", "files_copy.fds"},
                  "/dev/null",
                  {"files_copy.fds"}};
  // `cp -r` of the folder an extraction writes, to a new folder.
  const auto cp_folder = [](const std::string& folder) {
    // Removing cp_folder first matters here: with the destination already present, `cp -r` would
    // put the source folder inside it, and the tree would differ from the first round's.
    return command{{"/bin/cp", "-r", folder, "cp_folder"}, "/dev/null", {"cp_folder"}};
  };
  // The release: a patch from sides600 to its copy written anew each round,
  // and that patch (sides600.bps, made once beforehand) applied.
  command patch = fdsinfo({"--patch", "sides600.fds", "sides600_exp.fds", "made.bps"}, 0);
  // The target sides600_exp.fds is the expander's copy. main writes it before any case, and the
  // expander cases on sides600 write it again, so it is present when this command reads it.
  patch.outputs = {"made.bps"};
  command apply = fdsinfo({"--apply", "sides600.bps", "sides600.fds", "applied.fds"}, 0);
  apply.outputs = {"applied.fds"};
  command apply_ips = fdsinfo({"--apply", "gib.ips", "gib.fds", "applied.fds"}, 0);
  // Outputs are removed before a command, not after it, so the last applied.fds stays on disk. The
  // folder needs room for images of about 1 GiB beside gib.fds itself.
  apply_ips.outputs = {"applied.fds"};
  // Patches of a few dozen bytes for a 1 GiB image (make_bench_cases):
  // one doubles its target, to a file; one makes a run, to a pipe.
  command doubling = fdsinfo({"--apply", "doubling.bps", "source256.bin", "doubled.fds"}, 0);
  doubling.outputs = {"doubled.fds"};
  // sh takes the argument after the script as $0, so the path of fdsinfo reaches the script as one
  // quoted word, even with spaces in it. The cat is what makes /dev/stdout a pipe: run() points
  // standard output at /dev/null.
  const command run_to_pipe{
      {"/bin/sh", "-c", "\"$0\" --apply run.bps empty.bin /dev/stdout | cat", t.fdsinfo},
      "/dev/null",
      {}};
  // 1073741824 is 2 to the power 30, the target size declared in doubling.bps and run.bps, so
  // baseline and program produce the same number of bytes.
  const command zeros_to_file{
      {"/bin/sh", "-c", "head -c 1073741824 /dev/zero > zeros.bin"}, "/dev/null", {"zeros.bin"}};
  // It ends in the same `| cat` as run_to_pipe, so the cost of the pipe and its reader is on both
  // sides of the ratio.
  const command zeros_to_pipe{
      {"/bin/sh", "-c", "head -c 1073741824 /dev/zero | cat"}, "/dev/null", {}};
  // fdsinfo comes last in the pipe, so its status is the shell's. most_status is 0 here, unlike in
  // the fdsinfo lambda, so a status of 1 ends the benchmark.
  const command piped{
      {"/bin/sh", "-c", "cat sides3000.fds | \"$0\" /dev/stdin", t.fdsinfo}, "/dev/null", {}};
  const command piped_copy{{"/bin/sh", "-c", "cat sides3000.fds | cp /dev/stdin cp_copy.fds"},
                           "/dev/null",
                           {"cp_copy.fds"}};
  // The fields are label, image, program, baseline, limit and floor. The image must exist even
  // where floor is false, as its size is printed. Baseline times are summed: with cat at 10 ms, cp
  // at 20 ms and the program at 36 ms, the ratio is 36 / 30 = 1.2, within a limit of 1.5. A median
  // ratio above the limit is marked in the row and does not stop the run. Labels that begin "the
  // same" lean on the rows above them, so keep the order.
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

// This builds commands without touching the folder; the files they name must exist when the
// commands run. The lambdas capture one another by reference, which holds because they are called
// before the function returns and each command owns its strings.
std::vector<scaling_case> scaling_cases(const tools& t) {
  const auto fdsinfo = [&t](std::vector<std::string> args, int most_status = 1) {
    args.insert(args.begin(), t.fdsinfo);
    return command{args, "/dev/null", {}, most_status};
  };
  // `list` may also be a folder, as in the `--check DIR` rows, which pass the folders main
  // extracts beforehand.
  const auto check = [&](const std::string& list, const std::string& image) {
    return fdsinfo({"--check", list, image});
  };
  // A fresh run each time: with an older copy left in place, the ratio would mix the cost of
  // overwriting with that of growing input.
  const auto expander = [&t](const std::string& name) { return expander_on(t, name, true); };
  const auto extract = [&](const std::string& image) {
    command c = fdsinfo({"--extract", image, "extracted"}, 0);
    // Both sizes write to the same folder. run() clears it before starting the clock, so deleting
    // the larger tree does not count towards the smaller run.
    c.outputs = {"extracted"};
    return c;
  };
  const auto files = [&t](const std::string& folder, const std::string& image) {
    return command{
        {t.expander, "--files", folder, image, "files_copy.fds"}, "/dev/null", {"files_copy.fds"}};
  };
  // The source is fixed because the edits patches are made from files8x255.fds; a patch made from
  // another image does not belong here. The helper serves the .ips and .bps rows alike.
  const auto apply = [&](const std::string& patch) {
    command c = fdsinfo({"--apply", patch, "files8x255.fds", "applied.fds"}, 0);
    c.outputs = {"applied.fds"};
    return c;
  };
  // The image edits5000.fds differs from files8x255.fds in 5,000 single bytes, 16 apart within a
  // file's data, so the image size stays constant while the number of changes doubles.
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
  // It reads the .qd files main has made with --to-qd, not the made.qd that the timed rows
  // overwrite.
  const auto from_qd = [&](const std::string& qd) {
    command c = fdsinfo({"--from-qd", qd, "made.fds"}, 0);
    c.outputs = {"made.fds"};
    return c;
  };
  // The texts for N and 2N are just printed, so change them together with the files named beside
  // them. No row sets a limit, so 2.2 holds throughout: 10 ms growing to 21 ms gives 2.1 and
  // passes, while quadratic work growing to 40 ms gives 4 and is marked. Some rows stop at 255
  // instead of 256 because a side's file count is one byte. The comment-line rows use
  // manifest128.fds at both sizes, since their folders are copies of manifest128-files with lines
  // appended.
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
      {"entries behind a long comment after as many blank lines, `fdsinfo --check`", "10,000",
       "20,000", check("comment10000.txt", "files8x255.fds"),
       check("comment20000.txt", "files8x255.fds")},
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

}  // namespace bench
