#pragma once
// What a child needs that must run without privileges, so that file permissions hold for it.
// Started by root, it is switched to an ordinary account, which may not reach the build folder (a
// clone in root's home, mode 0700) nor the temporary folder ($TMPDIR may be private, a folder may
// forbid running programs). So the set-up finds a folder that the account can enter and run
// programs from, and puts a copy of the binary there; the working folders of the cases go there
// too. Started by anyone else, the child already runs without privileges, as that user.

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "run_varnu.hpp"
#include "support.hpp"

namespace varnu::testing {

class Unprivileged {
 public:
  // The one set-up of the process, made on first use and removed at its end.
  static const Unprivileged& get() {
    static const Unprivileged stage;
    return stage;
  }

  // Empty when an unprivileged child can run here; otherwise the reason why it cannot.
  const std::string& unavailable() const { return unavailable_; }

  // Where the working folders of the child go (as ScratchDir(base())). The child can enter this
  // folder; the test still has to open each working folder and file to it as the case needs.
  const std::filesystem::path& base() const { return stage_->path(); }

  // Runs the child without privileges.
  Environment environment() const {
    Environment env;
    env.account = account_;
    env.binary = binary_;
    return env;
  }

 private:
  Unprivileged() {
    if (geteuid() != 0) {
      stage_ = std::make_unique<ScratchDir>();
      return;
    }
    account_ = ordinary_account();
    if (const std::string failure = switching_fails(*account_); !failure.empty()) {
      unavailable_ = "started as root, but cannot switch to uid " + std::to_string(account_->uid) +
                     ": " + failure;
      return;
    }
    // In each folder, the copy first; where the folder forbids running programs, the built binary
    // itself, which the account may still reach.
    std::string tried;
    for (const std::filesystem::path& base : candidate_folders()) {
      try {
        auto stage = std::make_unique<ScratchDir>(base);
        const std::filesystem::path copy = stage->path() / "varnu";
        std::filesystem::copy_file(VARNU_BINARY, copy);
        if (chmod(copy.c_str(), 0755) != 0 || chmod(stage->path().c_str(), 0711) != 0) {
          throw std::runtime_error("chmod failed");
        }
        for (const std::string& binary : {copy.string(), std::string(VARNU_BINARY)}) {
          binary_ = binary;
          const Outcome probe = run_varnu(stage->path(), {"--version"}, environment());
          if (probe.status == 0) {
            stage_ = std::move(stage);
            return;
          }
          tried.append(" ").append(binary).append(" in ").append(base.string());
          tried.append(" (status ").append(std::to_string(probe.status)).append(")");
        }
      } catch (const std::exception& error) {
        tried.append(" ").append(base.string()).append(" (").append(error.what()).append(")");
      }
    }
    binary_.clear();
    unavailable_ = "no folder found that uid " + std::to_string(account_->uid) +
                   " can enter and run the binary from; tried" + tried;
  }

  // "nobody", or where the system names no such account, an id that no account uses.
  static Account ordinary_account() {
    if (const passwd* entry = getpwnam("nobody"); entry != nullptr && entry->pw_uid != 0) {
      return {entry->pw_uid, entry->pw_gid};
    }
    return {65534, 65534};
  }

  // Empty when a child can take on the account; otherwise what failed (in a user namespace that
  // maps no other id, for example).
  static std::string switching_fails(const Account& account) {
    const pid_t child = fork();
    if (child < 0) return std::string("fork: ") + std::strerror(errno);
    if (child == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0) {
        _exit(errno == 0 ? 255 : errno & 0xff);
      }
      _exit(0);
    }
    int raw = 0;
    while (waitpid(child, &raw, 0) < 0) {
      if (errno != EINTR) return std::string("waitpid: ") + std::strerror(errno);
    }
    if (WIFEXITED(raw) && WEXITSTATUS(raw) == 0) return "";
    return WIFEXITED(raw) ? std::strerror(WEXITSTATUS(raw)) : "the child was killed";
  }

  static std::vector<std::filesystem::path> candidate_folders() {
    std::vector<std::filesystem::path> folders;
    std::error_code ec;
    if (auto system = std::filesystem::temp_directory_path(ec); !ec) folders.push_back(system);
    for (const char* folder : {"/tmp", "/var/tmp", "/dev/shm"}) {
      if (folders.empty() || !std::filesystem::equivalent(folders.front(), folder, ec)) {
        folders.emplace_back(folder);
      }
    }
    return folders;
  }

  std::optional<Account> account_;
  std::string binary_;
  std::unique_ptr<ScratchDir> stage_;
  std::string unavailable_;
};

}  // namespace varnu::testing
