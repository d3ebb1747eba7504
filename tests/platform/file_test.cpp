/*
 * Exercises platform File: writing a file, then reading it back in small chunks until a
 * zero-length read, handing the descriptor's ownership across a move, and the error values carried
 * by failed opens. Each error is compared in both textual forms, which the support helpers build
 * from the errno constant.
 */
#include "platform/file.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "support.hpp"

namespace varnu::platform {
namespace {

using varnu::testing::os_error_detail;
using varnu::testing::os_error_text;
using varnu::testing::ScratchDir;

TEST(File, WritesAndReadsBackUntilTheEnd) {
  ScratchDir dir;
  const std::string path = (dir / "data").string();
  {
    // The inner scope destroys the created file before it is reopened for reading.
    auto created = File::create(path);
    ASSERT_TRUE(created.is_ok()) << created.error().detail();
    EXPECT_TRUE(created.value().write_all("first\nsecond\n").is_ok());
    EXPECT_TRUE(created.value().write_all("").is_ok());
  }
  auto opened = File::open_read(path);
  ASSERT_TRUE(opened.is_ok()) << opened.error().detail();
  File file = std::move(opened).value();
  // An 8-byte buffer against 13 bytes of content forces several partial reads before the zero that
  // ends the loop.
  char buffer[8];
  std::string back;
  for (;;) {
    const auto got = file.read(buffer);
    ASSERT_TRUE(got.is_ok()) << got.error().detail();
    if (got.value() == 0) break;
    back.append(buffer, got.value());
  }
  EXPECT_EQ(back, "first\nsecond\n");
}

TEST(File, TheLastOwnerClosesTheDescriptor) {
  ScratchDir dir;
  auto created = File::create((dir / "owned").string());
  ASSERT_TRUE(created.is_ok());
  File first = std::move(created).value();
  const int descriptor = first.descriptor();
  {
    File second = std::move(first);
    // A moved-from File holds -1, so it has nothing left to close.
    EXPECT_EQ(first.descriptor(), -1);
    EXPECT_EQ(second.descriptor(), descriptor);
    EXPECT_NE(::fcntl(descriptor, F_GETFD), -1);
  }
  // Once `second` leaves scope the descriptor is closed, so fcntl fails with EBADF.
  EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST(File, FailuresCarryTheSystemErrorInBothForms) {
  ScratchDir dir;
  struct Case {
    Result<File, FileError> result;
    int code;
    std::string text;
    std::string detail;
  };
  // The explicit length keeps the NUL and the bytes after it in the string instead of ending it at
  // "a".
  const std::string nul_path("a\0b.xyz", 7);
  // A missing parent directory gives ENOENT on create, and creating over the scratch directory
  // itself gives EISDIR.
  Case cases[] = {
      {File::open_read((dir / "missing").string()), ENOENT, os_error_text(ENOENT),
       os_error_detail("not found", ENOENT)},
      {File::create((dir / "no" / "dir").string()), ENOENT, os_error_text(ENOENT),
       os_error_detail("not found", ENOENT)},
      // A NUL byte cannot be handed to the system, so such a path names no file.
      {File::open_read(nul_path), EINVAL, os_error_text(EINVAL),
       os_error_detail("invalid input", EINVAL)},
      {File::create(dir.path().string()), EISDIR, os_error_text(EISDIR),
       os_error_detail("is a directory", EISDIR)},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.result.is_ok()) << c.detail;
    EXPECT_EQ(c.result.error().code(), c.code);
    EXPECT_EQ(c.result.error().text(), c.text);
    EXPECT_EQ(c.result.error().detail(), c.detail);
  }
  // write_zero carries no system error, only its fixed description.
  EXPECT_EQ(FileError::write_zero().detail(), "failed to write whole buffer");
}

}  // namespace
}  // namespace varnu::platform
