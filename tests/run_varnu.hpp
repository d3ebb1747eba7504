#pragma once
// Runs the built varnu in a child process in a given working directory, with standard output and
// standard error captured, and with the hostile environments the tests need: a closed or full
// standard stream, an unprivileged user, a cap on the address space. A child that runs past its
// time limit is killed by its alarm signal, so a hang shows as a failed test.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support.hpp"

namespace varnu::testing {

// What a standard stream of the child is connected to.
enum class Stream {
  Captured,  // a file the parent reads afterwards
  Closed,    // no open descriptor at all
  Full,      // /dev/full: every write fails with "no space left"
  Broken,    // a pipe whose reading end is closed before the program starts
};

struct Environment {
  Stream out = Stream::Captured;
  Stream err = Stream::Captured;
  // Run as the unprivileged user "nobody" when started as root, so that permissions hold.
  bool unprivileged = false;
  // A cap on the address space in bytes (0: none).
  rlim_t address_space = 0;
  unsigned time_limit_seconds = 120;
};

struct Outcome {
  int status = 0;  // exit status, or -signal when killed by one
  std::string out;
  std::string err;
};

// Status 127 means that the child could not be set up or varnu could not be started.
inline Outcome run_varnu(const std::filesystem::path& directory,
                         const std::vector<std::string>& arguments, const Environment& env = {}) {
  ScratchDir capture;
  const std::string out_path = (capture / "out").string();
  const std::string err_path = (capture / "err").string();

  std::vector<std::string> owned = {"varnu"};
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipe_ends[2] = {-1, -1};
  const bool broken = env.out == Stream::Broken || env.err == Stream::Broken;
  if (broken && pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const auto connect = [&pipe_ends](Stream stream, const std::string& path, int target) {
      if (stream == Stream::Closed) return close(target) == 0 || errno == EBADF;
      if (stream == Stream::Broken) return dup2(pipe_ends[1], target) >= 0;
      const int fd = stream == Stream::Full ? open("/dev/full", O_WRONLY)
                                            : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      return fd >= 0 && dup2(fd, target) >= 0 && close(fd) == 0;
    };
    if (!connect(env.out, out_path, 1) || !connect(env.err, err_path, 2) ||
        chdir(directory.c_str()) != 0) {
      _exit(127);
    }
    if (broken) {
      close(pipe_ends[0]);
      close(pipe_ends[1]);
    }
    if (env.unprivileged && geteuid() == 0) {
      const gid_t nobody_group = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(nobody_group) != 0 || setuid(65534) != 0) _exit(127);
    }
    if (env.address_space != 0) {
      const rlimit limit{env.address_space, env.address_space};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    alarm(env.time_limit_seconds);
    execv(VARNU_BINARY, argv.data());
    _exit(127);
  }
  if (broken) {
    close(pipe_ends[0]);
    close(pipe_ends[1]);
  }
  int raw = 0;
  while (waitpid(child, &raw, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  Outcome outcome;
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
  if (env.out == Stream::Captured) outcome.out = read_file(out_path);
  if (env.err == Stream::Captured) outcome.err = read_file(err_path);
  return outcome;
}

struct WrittenAtom {
  std::string symbol;
  std::vector<double> position;
};

// The atom lines of an opt.xyz text, after checking its two head lines against them.
inline std::vector<WrittenAtom> parse_written(const std::string& text) {
  std::istringstream in(text);
  std::string count;
  std::string comment;
  std::getline(in, count);
  std::getline(in, comment);
  EXPECT_EQ(comment, "");
  std::vector<WrittenAtom> atoms;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    WrittenAtom atom;
    fields >> atom.symbol;
    for (std::string number; fields >> number;) {
      atom.position.push_back(std::strtod(number.c_str(), nullptr));
    }
    atoms.push_back(atom);
  }
  EXPECT_EQ(count, std::to_string(atoms.size()));
  return atoms;
}

// The same atoms in the same order at the same places. Hash-set order may change the last bits of
// a sum from run to run, and with them the sign of a component that rounds to zero, so the
// coordinates agree to the written decimals, not to the byte.
inline void expect_same_atoms(const std::vector<WrittenAtom>& got,
                              const std::vector<WrittenAtom>& want, const std::string& label) {
  ASSERT_EQ(got.size(), want.size()) << label;
  for (std::size_t a = 0; a < got.size(); ++a) {
    EXPECT_EQ(got[a].symbol, want[a].symbol) << label << " atom " << a;
    ASSERT_EQ(got[a].position.size(), 3u) << label << " atom " << a;
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(got[a].position[k], want[a].position[k], 2e-6)
          << label << " atom " << a << " axis " << k;
    }
  }
}

// Whether the tests and the binary were built with AddressSanitizer, which is far slower and
// reserves more address space than any cap a test could set.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool SANITIZED = true;
#else
inline constexpr bool SANITIZED = false;
#endif
#else
inline constexpr bool SANITIZED = false;
#endif

#if defined(NDEBUG)
inline constexpr bool OPTIMISED = !SANITIZED;
#else
inline constexpr bool OPTIMISED = false;
#endif

}  // namespace varnu::testing
