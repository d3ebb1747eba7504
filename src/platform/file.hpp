#pragma once
// Files of the operating system: an owned descriptor with open, read and write, whose failures come
// back as results carrying the system's error. Interrupted calls are retried here, so callers see
// only real failures.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace varnu::platform {

// A failed file operation: the operating system's error number, or a write that the system
// accepted without taking a single byte (code 0).
class FileError {
 public:
  static FileError os(int code) { return FileError(code); }
  static FileError write_zero() { return FileError(0); }

  int code() const { return code_; }
  // The description with its code, e.g. "No such file or directory (os error 2)".
  std::string text() const;
  // Kind, code and description, e.g. "not found, os error 2: No such file or directory".
  std::string detail() const;

 private:
  explicit FileError(int code) : code_(code) {}
  int code_;
};

// Owns one open descriptor and closes it when destroyed; a failure to close is not reported.
class File {
 public:
  // Opens an existing file for reading only.
  static Result<File, FileError> open_read(std::string_view path);
  // Opens for writing, creating the file if it is missing and truncating it if it exists. A new
  // file gets read and write permission for everyone, as reduced by the file-creation mask.
  static Result<File, FileError> create(std::string_view path);

  // Takes over a descriptor that is already open.
  explicit File(int descriptor) : descriptor_(descriptor) {}
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  int descriptor() const { return descriptor_; }

  // Reads at most `buffer.size()` bytes; 0 bytes read means the end of the file.
  Result<std::size_t, FileError> read(std::span<char> buffer);
  // Writes all of `bytes`, in as many calls as the system needs.
  Result<void, FileError> write_all(std::string_view bytes);

 private:
  void close();
  int descriptor_;
};

}  // namespace varnu::platform
