#pragma once
// What some cases need of the system beyond what every POSIX system has: a device on which every
// write fails for want of space, and a cap on the address space that the kernel enforces (some
// systems accept the cap and never apply it). Each probe runs once per process; a case that needs
// a facility the system lacks skips with the reason.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

namespace varnu::testing {

// Empty when /dev/full is a character device whose writes fail with ENOSPC; otherwise why not.
inline const std::string& full_device_missing() {
  static const std::string reason = []() -> std::string {
    struct stat info {};
    if (::stat("/dev/full", &info) != 0) return "the system has no /dev/full";
    if (!S_ISCHR(info.st_mode)) return "/dev/full is no character device";
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return std::string("/dev/full cannot be opened: ") + std::strerror(errno);
    const char byte = 0;
    const ssize_t put = ::write(fd, &byte, 1);
    const int code = errno;
    ::close(fd);
    if (put >= 0 || code != ENOSPC) return "writes to /dev/full do not fail with ENOSPC";
    return "";
  }();
  return reason;
}

// Empty when a cap on the address space is enforced: under a cap of 128 MiB, the system refuses
// to map 1 GiB. Probed in a child, which the cap cannot outlive.
inline const std::string& address_space_cap_missing() {
  static const std::string reason = []() -> std::string {
    const pid_t child = ::fork();
    if (child < 0) return std::string("fork: ") + std::strerror(errno);
    if (child == 0) {
      const rlimit cap{rlim_t{128} << 20, rlim_t{128} << 20};
      if (::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(2);
      // Mapped, never touched: where the cap is not enforced, this costs no memory.
      void* block = ::mmap(nullptr, std::size_t{1} << 30, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANON, -1, 0);
      ::_exit(block == MAP_FAILED ? 0 : 1);
    }
    int raw = 0;
    while (::waitpid(child, &raw, 0) < 0) {
      if (errno != EINTR) return std::string("waitpid: ") + std::strerror(errno);
    }
    if (!WIFEXITED(raw)) return "the probe of the address-space cap was killed";
    switch (WEXITSTATUS(raw)) {
      case 0:
        return "";
      case 2:
        return "the system refuses a cap on the address space";
      default:
        return "the system accepts a cap on the address space but does not enforce it";
    }
  }();
  return reason;
}

}  // namespace varnu::testing
