#pragma once
// Runs the built varnu in a child process in a given working directory, with standard output and
// standard error captured, and with the hostile environments the tests need: a closed or full
// standard stream, another user, a cap on the address space or on the size of written files. A
// child that runs past its time limit is killed by its alarm signal, so a hang shows as a failed
// test.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "facilities.hpp"
#include "support.hpp"

namespace varnu::testing {

// What a standard stream of the child is connected to.
enum class Stream {
  Captured,  // a file the parent reads afterwards
  Piped,     // a pipe the parent reads while the child runs (no file-size cap applies to it)
  Closed,    // no open descriptor at all
  Full,      // /dev/full: every write fails with "no space left" (see full_device_missing)
  Broken,    // a pipe whose reading end is closed before the program starts
};

// A user and group to run the child as.
struct Account {
  uid_t uid;
  gid_t gid;
};

struct Environment {
  Stream out = Stream::Captured;
  Stream err = Stream::Captured;
  // Switch to this account before starting varnu; only root can (see unprivileged.hpp).
  std::optional<Account> account = std::nullopt;
  // The binary to start; empty for the one built with the tests.
  std::string binary = {};
  // A cap on the address space in bytes (0: none); see address_space_cap_missing.
  rlim_t address_space = 0;
  // A cap on the size of every file the child writes, in bytes.
  std::optional<rlim_t> file_size = std::nullopt;
  unsigned time_limit_seconds = 120;
};

struct Outcome {
  int status = 0;  // exit status, or -signal when killed by one
  std::string out;
  std::string err;
};

// Reads the piped streams until the child has closed both.
inline void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  std::vector<pollfd> open_ends;
  if (out_fd >= 0) open_ends.push_back({out_fd, POLLIN, 0});
  if (err_fd >= 0) open_ends.push_back({err_fd, POLLIN, 0});
  char buffer[4096];
  while (!open_ends.empty()) {
    if (poll(open_ends.data(), open_ends.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (std::size_t n = open_ends.size(); n-- > 0;) {
      if (open_ends[n].revents == 0) continue;
      const ssize_t got = read(open_ends[n].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        close(open_ends[n].fd);
        open_ends.erase(open_ends.begin() + static_cast<std::ptrdiff_t>(n));
        continue;
      }
      (open_ends[n].fd == out_fd ? out : err).append(buffer, static_cast<std::size_t>(got));
    }
  }
}

// Status 127 means that the child could not be set up or varnu could not be started.
inline Outcome run_varnu(const std::filesystem::path& directory,
                         const std::vector<std::string>& arguments, const Environment& env = {}) {
  ScratchDir capture;
  const std::string out_path = (capture / "out").string();
  const std::string err_path = (capture / "err").string();
  const std::string binary = env.binary.empty() ? std::string(VARNU_BINARY) : env.binary;
  // A case that needs what the system lacks skips before it gets here.
  if ((env.out == Stream::Full || env.err == Stream::Full) && !full_device_missing().empty()) {
    throw std::runtime_error(full_device_missing());
  }
  if (env.address_space != 0 && !address_space_cap_missing().empty()) {
    throw std::runtime_error(address_space_cap_missing());
  }

  std::vector<std::string> owned = {"varnu"};
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipe_ends[2] = {-1, -1};
  const bool broken = env.out == Stream::Broken || env.err == Stream::Broken;
  if (broken && pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if ((env.out == Stream::Piped && pipe(out_pipe) != 0) ||
      (env.err == Stream::Piped && pipe(err_pipe) != 0)) {
    throw std::runtime_error("pipe failed");
  }

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const auto connect = [&](Stream stream, const std::string& path, int target) {
      if (stream == Stream::Closed) return close(target) == 0 || errno == EBADF;
      if (stream == Stream::Broken) return dup2(pipe_ends[1], target) >= 0;
      if (stream == Stream::Piped) {
        return dup2(target == 1 ? out_pipe[1] : err_pipe[1], target) >= 0;
      }
      const int fd = stream == Stream::Full
                         ? open("/dev/full", O_WRONLY)
                         : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      return fd >= 0 && dup2(fd, target) >= 0 && close(fd) == 0;
    };
    if (!connect(env.out, out_path, 1) || !connect(env.err, err_path, 2) ||
        chdir(directory.c_str()) != 0) {
      _exit(127);
    }
    for (int fd :
         {pipe_ends[0], pipe_ends[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      if (fd > 2) close(fd);
    }
    // Signal settings the test runner inherited would hide what varnu does with them itself.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGXFSZ, SIGALRM}) ::signal(sig, SIG_DFL);
    if (env.account) {
      if (setgroups(0, nullptr) != 0 || setgid(env.account->gid) != 0 ||
          setuid(env.account->uid) != 0) {
        _exit(127);
      }
    }
    if (env.address_space != 0) {
      const rlimit limit{env.address_space, env.address_space};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    if (env.file_size) {
      const rlimit limit{*env.file_size, *env.file_size};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    alarm(env.time_limit_seconds);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  for (int fd : {pipe_ends[0], pipe_ends[1], out_pipe[1], err_pipe[1]}) {
    if (fd >= 0) close(fd);
  }
  Outcome outcome;
  drain(out_pipe[0], err_pipe[0], outcome.out, outcome.err);
  int raw = 0;
  while (waitpid(child, &raw, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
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
