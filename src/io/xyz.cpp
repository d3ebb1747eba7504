#include "io/xyz.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "atoms.hpp"
#include "molecule.hpp"
#include "platform/fatal.hpp"
#include "platform/log.hpp"
#include "platform/utf8.hpp"

namespace varnu::io {

namespace {

constexpr std::size_t READ_BUFFER_SIZE = 8192;

// The operating system's description of an error together with its code, e.g.
// "No such file or directory (os error 2)".
std::string os_error_text(int code) {
  return fmt::format("{} (os error {})", std::strerror(code), code);
}

// The kind of an operating-system error, as a reader would group it.
std::string_view os_error_kind(int code) {
  switch (code) {
    case ENOENT: return "not found";
    case EACCES:
    case EPERM: return "permission denied";
    case EEXIST: return "already exists";
    case EISDIR: return "is a directory";
    case ENOTDIR: return "not a directory";
    case ENOSPC: return "storage full";
    case EDQUOT: return "quota exceeded";
    case EROFS: return "read-only filesystem";
    case ELOOP: return "filesystem loop";
    case ENAMETOOLONG: return "invalid filename";
    case EFBIG: return "file too large";
    case EPIPE: return "broken pipe";
    case EINTR: return "interrupted";
    case EINVAL: return "invalid input";
    case ENOMEM: return "out of memory";
    case EBUSY: return "resource busy";
    case EMFILE:
    case ENFILE: return "too many open files";
    default: return "uncategorized";
  }
}

// The detailed form: kind, code and description, e.g.
// "not found, os error 2: No such file or directory".
std::string os_error_detail(int code) {
  return fmt::format("{}, os error {}: {}", os_error_kind(code), code, std::strerror(code));
}

// Closes the descriptor when the reader or writer finishes, also on a fatal stop; a failure to
// close is not reported.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opens `path` with the flags, or returns the errno of the failure. A path with a NUL byte cannot
// name a file.
std::optional<int> open_path(std::string_view path, int flags, int& error) {
  if (path.find('\0') != std::string_view::npos) {
    error = EINVAL;
    return std::nullopt;
  }
  const std::string terminated(path);
  int fd;
  do {
    fd = ::open(terminated.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  return fd;
}

// Length in bytes of the Unicode White_Space character starting at `p` of valid UTF-8 text, or 0.
std::size_t white_space_at(std::string_view text, std::size_t p) {
  const auto byte = [&](std::size_t q) {
    return q < text.size() ? static_cast<unsigned char>(text[q]) : 0u;
  };
  const unsigned b0 = byte(p);
  if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) return 1;
  if (b0 == 0xC2) {
    const unsigned b1 = byte(p + 1);
    return b1 == 0x85 || b1 == 0xA0 ? 2 : 0;
  }
  if (b0 == 0xE1) return byte(p + 1) == 0x9A && byte(p + 2) == 0x80 ? 3 : 0;  // U+1680
  if (b0 == 0xE2) {
    const unsigned b1 = byte(p + 1);
    const unsigned b2 = byte(p + 2);
    if (b1 == 0x80) {
      // U+2000-U+200A, U+2028, U+2029, U+202F
      return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
    }
    return b1 == 0x81 && b2 == 0x9F ? 3 : 0;  // U+205F
  }
  if (b0 == 0xE3) return byte(p + 1) == 0x80 && byte(p + 2) == 0x80 ? 3 : 0;  // U+3000
  return 0;
}

// Splits off at most `count` tokens separated by runs of white space.
std::vector<std::string_view> first_tokens(std::string_view line, std::size_t count) {
  std::vector<std::string_view> tokens;
  std::size_t p = 0;
  while (tokens.size() < count) {
    while (p < line.size()) {
      const std::size_t w = white_space_at(line, p);
      if (w == 0) break;
      p += w;
    }
    if (p >= line.size()) break;
    const std::size_t start = p;
    while (p < line.size() && white_space_at(line, p) == 0) ++p;
    tokens.push_back(line.substr(start, p - start));
  }
  return tokens;
}

// Handles line number `counter` (from 0) of the input.
void take_line(std::string_view line, std::uint64_t counter, XyzData& data) {
  if (!platform::is_valid_utf8(line)) return;
  if (counter < 2 || line.empty()) return;

  const std::vector<std::string_view> tokens = first_tokens(line, 4);
  const auto token = [&](std::size_t p) -> std::optional<std::string_view> {
    if (p < tokens.size()) return tokens[p];
    return std::nullopt;
  };
  if (!tokens.empty()) {
    const auto number = atomic_number_from_symbol(tokens[0]);
    if (number.is_ok()) {
      const auto position = parse_coordinates(token(1), token(2), token(3));
      if (position.is_ok()) {
        data.atomic_numbers.push_back(number.value());
        data.coordinates.push_back(position.value());
        VARNU_INFO(XYZ_TARGET, "Added line");
        return;
      }
    }
  }
  VARNU_WARN(XYZ_TARGET, "Failed to add line");
}

// A coordinate right-aligned in 11 columns with six decimals; wider texts are written whole.
void append_coordinate(std::string& out, double value) {
  std::string text;
  if (std::isnan(value)) {
    text = "NaN";
  } else if (std::isinf(value)) {
    text = value < 0 ? "-inf" : "inf";
  } else {
    // printf converts from the exact binary value and rounds ties to even, and keeps the sign of
    // negative values that round to zero and of minus zero.
    char small[64];
    const int length = std::snprintf(small, sizeof small, "%.6f", value);
    if (length < static_cast<int>(sizeof small)) {
      text.assign(small, static_cast<std::size_t>(length));
    } else {
      text.resize(static_cast<std::size_t>(length) + 1);
      std::snprintf(text.data(), text.size(), "%.6f", value);
      text.resize(static_cast<std::size_t>(length));
    }
  }
  if (text.size() < 11) out.append(11 - text.size(), ' ');
  out += text;
}

}  // namespace

platform::Result<XyzData> read_xyz(std::string_view path) {
  constexpr std::string_view suffix = ".xyz";
  if (path.size() < suffix.size() || path.substr(path.size() - suffix.size()) != suffix) {
    platform::fatal(fmt::format("Cannot read {}. File must end with .xyz", path));
  }

  XyzData data;
  int error = 0;
  const std::optional<int> opened = open_path(path, O_RDONLY, error);
  if (!opened) platform::fatal("Failed to open file: " + os_error_detail(error));
  const FileDescriptor file(*opened);

  {
    const auto buffer = std::make_unique<char[]>(READ_BUFFER_SIZE);
    std::string line;  // the line being assembled; only one is held at a time
    std::uint64_t counter = 0;
    bool in_line = false;  // bytes of an unfinished line have been seen
    for (;;) {
      const ssize_t got = ::read(file.get(), buffer.get(), READ_BUFFER_SIZE);
      if (got < 0) {
        if (errno == EINTR) continue;
        // Treating this as the end of the file would optimise a silently truncated molecule.
        platform::fatal("Failed to read file: " + os_error_detail(errno));
      }
      if (got == 0) break;
      const char* p = buffer.get();
      const char* const end = p + got;
      while (p < end) {
        const char* feed = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (feed == nullptr) {
          line.append(p, end);
          in_line = true;
          break;
        }
        line.append(p, feed);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        take_line(line, counter++, data);
        // Keep a modest buffer for the next line but give back what one huge line took.
        if (line.capacity() > (std::size_t{1} << 20)) {
          std::string().swap(line);
        } else {
          line.clear();
        }
        in_line = false;
        p = feed + 1;
      }
    }
    if (in_line) take_line(line, counter++, data);
  }

  if (data.coordinates.empty()) {
    return platform::Result<XyzData>::err("Failed to find any coordinates");
  }
  return platform::Result<XyzData>::ok(std::move(data));
}

void write_line(std::string line, int fd) {
  line.push_back('\n');
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t put = ::write(fd, p, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      platform::fatal("Failed to write line: " + os_error_detail(errno));
    }
    if (put == 0) platform::fatal("Failed to write line: failed to write whole buffer");
    p += put;
    left -= static_cast<std::size_t>(put);
  }
}

void write_xyz(std::string_view path, const Molecule& molecule) {
  int error = 0;
  const std::optional<int> opened = open_path(path, O_WRONLY | O_CREAT | O_TRUNC, error);
  if (!opened) platform::fatal("Couldn't create " + os_error_text(error));
  const FileDescriptor file(*opened);

  write_line(std::to_string(molecule.atomic_numbers.size()), file.get());
  write_line(std::string(), file.get());
  for (const Atom& atom : molecule.atoms()) {
    std::string text(atom.symbol());
    if (text.size() < 3) text.append(3 - text.size(), ' ');
    for (double component : atom.position) append_coordinate(text, component);
    write_line(std::move(text), file.get());
  }
}

}  // namespace varnu::io
