#include "assertion/assertion_input.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "text.h"

namespace assertion {
namespace {

constexpr size_t MIN_CHUNK = 64 * 1024;

// A regular file tells its size, so the buffer is allocated once; for pipes
// and terminals the buffer grows as data arrives.
size_t initial_capacity(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return MIN_CHUNK;
  off_t offset = lseek(fd, 0, SEEK_CUR);
  off_t left = info.st_size - (offset > 0 ? offset : 0);
  // One byte more than the size, so that the read that sees the end needs
  // no second allocation.
  return left > 0 ? static_cast<size_t>(left) + 1 : MIN_CHUNK;
}

constexpr size_t HUGE_PAGE_WORTH = 4 * 1024 * 1024;

// Marks a large, not yet touched buffer for huge pages: filling hundreds of
// megabytes one 4 KiB page fault at a time costs several times more than
// reading the data. Only advice: where huge pages are off, nothing changes.
void prefer_huge_pages(std::string& buffer) {
  if (buffer.capacity() < HUGE_PAGE_WORTH) return;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  uintptr_t begin = reinterpret_cast<uintptr_t>(buffer.data());
  uintptr_t aligned = (begin + page - 1) & ~(page - 1);
  size_t length = buffer.capacity() - (aligned - begin);
  madvise(reinterpret_cast<void*>(aligned), length & ~(page - 1), MADV_HUGEPAGE);
}

// Grows the buffer to `size` bytes, keeping its contents. The new storage
// gets its advice before the old contents are copied into it.
void grow(std::string& data, size_t size) {
  if (size > data.capacity()) {
    std::string bigger;
    bigger.reserve(size);
    prefer_huge_pages(bigger);
    bigger.append(data);
    data.swap(bigger);
  }
  data.resize(size);
}

}  // namespace

util::Expected<std::string> read_all_text(int fd) {
  std::string data;
  grow(data, initial_capacity(fd));
  size_t used = 0;
  for (;;) {
    if (used == data.size()) grow(data, data.size() * 2);
    ssize_t n = read(fd, data.data() + used, data.size() - used);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return util::make_error(text::os_error(errno));
    }
    used += static_cast<size_t>(n);
  }
  data.resize(used);
  if (!text::is_valid_utf8(data)) return util::make_error(std::string(text::INVALID_UTF8));
  return data;
}

}  // namespace assertion
