/*
 * Wraps POSIX descriptors. Both opening functions go through open_path, which rejects embedded
 * NULs, adds O_CLOEXEC and retries on EINTR; each read and write call also loops past EINTR.
 * Failures come back as FileError holding errno, with 0 reserved for a write that took no bytes.
 * text and detail turn the code into messages, and detail also names a coarse kind from kind_of.
 * File owns its descriptor and marks it -1 once it is moved from or closed, so destruction closes
 * each descriptor at most once.
 */
#include "platform/file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace varnu::platform {

namespace {

// The kind of an operating-system error, as a reader would group it.
std::string_view kind_of(int code) {
  // Codes not listed here fall to uncategorized; detail returns before reaching this for code 0.
  switch (code) {
    case ENOENT:
      return "not found";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EEXIST:
      return "already exists";
    case EISDIR:
      return "is a directory";
    case ENOTDIR:
      return "not a directory";
    case ENOSPC:
      return "storage full";
    case EDQUOT:
      return "quota exceeded";
    case EROFS:
      return "read-only filesystem";
    case ELOOP:
      return "filesystem loop";
    case ENAMETOOLONG:
      return "invalid filename";
    case EFBIG:
      return "file too large";
    case EPIPE:
      return "broken pipe";
    case EINTR:
      return "interrupted";
    case EINVAL:
      return "invalid input";
    case ENOMEM:
      return "out of memory";
    case EBUSY:
      return "resource busy";
    case EMFILE:
    case ENFILE:
      return "too many open files";
    default:
      return "uncategorized";
  }
}

constexpr std::string_view WRITE_ZERO_TEXT = "failed to write whole buffer";

Result<File, FileError> open_path(std::string_view path, int flags) {
  // A path with a NUL byte cannot name a file.
  if (path.find('\0') != std::string_view::npos) {
    // c_str() would end the name at the NUL and open a shorter path.
    return Result<File, FileError>::err(FileError::os(EINVAL));
  }
  const std::string terminated(path);
  int descriptor;
  do {
    // The mode matters only with O_CREAT, which only create passes.
    descriptor = ::open(terminated.c_str(), flags | O_CLOEXEC, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return Result<File, FileError>::err(FileError::os(errno));
  return Result<File, FileError>::ok(File(descriptor));
}

}  // namespace

std::string FileError::text() const {
  if (code_ == 0) return std::string(WRITE_ZERO_TEXT);
  return fmt::format("{} (os error {})", std::strerror(code_), code_);
}

std::string FileError::detail() const {
  if (code_ == 0) return std::string(WRITE_ZERO_TEXT);
  return fmt::format("{}, os error {}: {}", kind_of(code_), code_, std::strerror(code_));
}

Result<File, FileError> File::open_read(std::string_view path) { return open_path(path, O_RDONLY); }

Result<File, FileError> File::create(std::string_view path) {
  return open_path(path, O_WRONLY | O_CREAT | O_TRUNC);
}

File::File(File&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

File& File::operator=(File&& other) noexcept {
  // Without this check, a self-move would close the descriptor and leave the object holding -1.
  if (this != &other) {
    close();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

File::~File() { close(); }

void File::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

Result<std::size_t, FileError> File::read(std::span<char> buffer) {
  for (;;) {
    const ssize_t got = ::read(descriptor_, buffer.data(), buffer.size());
    if (got >= 0) return Result<std::size_t, FileError>::ok(static_cast<std::size_t>(got));
    if (errno != EINTR) return Result<std::size_t, FileError>::err(FileError::os(errno));
  }
}

Result<void, FileError> File::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(descriptor_, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return Result<void, FileError>::err(FileError::os(errno));
    }
    // A write that takes zero bytes would otherwise loop forever, so it is reported with code 0.
    if (put == 0) return Result<void, FileError>::err(FileError::write_zero());
    // For example, 10 bytes with 4 accepted leaves 6 for the next call.
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return Result<void, FileError>::ok();
}

}  // namespace varnu::platform
