#pragma once
// Shared helpers of the tests: a capturing logger, fatal-stop assertions, scratch directories and
// the texts of system errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/fatal.hpp"
#include "platform/log.hpp"

namespace varnu::testing {

// Tests live in varnu's namespaces, where `testing` names this namespace.
using ::testing::StartsWith;

// Installs itself for its lifetime and keeps every record at every level.
class CapturingLogger : public log::Logger {
 public:
  CapturingLogger() {
    log::set_logger(this);
    log::set_max_level(log::LevelFilter::Info);
  }
  ~CapturingLogger() override {
    log::set_logger(nullptr);
    log::set_max_level(log::LevelFilter::Off);
  }
  void log(const log::Record& record) override {
    records.push_back({record.level, std::string(record.target), record.message,
                       std::string(record.file), record.line});
  }

  struct Entry {
    log::Level level;
    std::string target;
    std::string message;
    std::string file;
    unsigned line;
  };

  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& e : records) out.push_back(e.message);
    return out;
  }
  std::size_t count(std::string_view message) const {
    std::size_t n = 0;
    for (const auto& e : records) n += e.message == message ? 1 : 0;
    return n;
  }

  std::vector<Entry> records;
};

// A fresh directory, removed with its contents: under the system's temporary directory, or under
// /tmp when $TMPDIR names none that can be used, or under a given folder.
class ScratchDir {
 public:
  ScratchDir() {
    std::error_code ec;
    const std::filesystem::path system = std::filesystem::temp_directory_path(ec);
    if ((ec || !make_in(system)) && !make_in("/tmp")) throw std::runtime_error("mkdtemp failed");
  }
  explicit ScratchDir(const std::filesystem::path& base) {
    if (!make_in(base)) throw std::runtime_error("mkdtemp failed in " + base.string());
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // Writes `content` byte for byte to `name` and returns the file's path.
  std::filesystem::path write(std::string_view name, std::string_view content) const {
    auto file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return file;
  }

 private:
  bool make_in(const std::filesystem::path& base) {
    std::string pattern = (base / "varnu-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return false;
    path_ = pattern;
    return true;
  }

  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A system error as file operations name it, in its two forms: "<description> (os error <number>)",
// and after the kind it is grouped under, "<kind>, os error <number>: <description>". Numbers and
// descriptions differ between systems, so both come from the error constant.
inline std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}
inline std::string os_error_detail(std::string_view kind, int code) {
  return std::string(kind) + ", os error " + std::to_string(code) + ": " + std::strerror(code);
}

}  // namespace varnu::testing

// Asserts that `statement` ends in a fatal stop whose message matches `message`: a text that it
// must equal, or a matcher such as testing::StartsWith("index out of bounds").
#define EXPECT_FATAL(statement, message) \
  EXPECT_THAT([&] { statement; }, ::testing::ThrowsMessage<::varnu::platform::FatalStop>(message))
