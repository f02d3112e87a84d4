#include "assertion/assertion_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include "os/process_test_support.h"

namespace {

// Valid text of `size` bytes with multi-byte characters on every line, so
// that pieces end inside characters.
std::string sample(size_t size) {
  std::string text;
  for (int i = 0;; ++i) {
    std::string line = "line " + std::to_string(i) + " \xC3\xA9t\xC3\xA9\n";
    if (text.size() + line.size() > size) break;
    text += line;
  }
  text.resize(size, 'x');
  return text;
}

// A pipe written in uneven pieces by another thread: everything arrives, in
// order, past the first megabytes and many reads.
TEST(ReadAllText, PipeInPiecesIsReadWhole) {
  for (size_t size : {size_t{0}, size_t{1000}, size_t{9} << 20}) {
    std::string text = sample(size);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread writer([&] {
      size_t piece = 1;
      for (size_t at = 0; at < text.size(); at += piece, piece = piece * 3 % 100003 + 1) {
        size_t n = std::min(piece, text.size() - at);
        if (write(fds[1], text.data() + at, n) != static_cast<ssize_t>(n)) break;
      }
      close(fds[1]);
    });
    auto read = assertion::read_all_text(fds[0]);
    writer.join();
    close(fds[0]);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_TRUE(*read == text) << "size " << size << ", read " << read->size();
  }
}

// A regular file is read from where its descriptor stands to its end.
TEST(ReadAllText, FileIsReadFromTheCurrentOffset) {
  TmpdirSandbox sandbox;
  std::string path = sandbox.path() + "/input";
  std::string text = sample(3 << 20);
  std::ofstream(path, std::ios::binary) << text;
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lseek(fd, 5, SEEK_SET), 5);
  auto read = assertion::read_all_text(fd);
  close(fd);
  unlink(path.c_str());
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_TRUE(*read == text.substr(5));
}

TEST(ReadAllText, InvalidUtf8IsAnError) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "ok \xE2\x82", 5), 5);
  close(fds[1]);
  auto read = assertion::read_all_text(fds[0]);
  close(fds[0]);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "stream did not contain valid UTF-8");
}

}  // namespace
