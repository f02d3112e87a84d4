#include "assertion/assertion_input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>

#include "text.h"

namespace assertion {
namespace {

// How much of the buffer is made ready (sized, so written once with zeros)
// ahead of each read: as much as has been read so far, from MIN_STEP up to
// MAX_STEP. A small input touches little memory; a large one is read in
// steps that stay in the cache until the read overwrites them.
constexpr size_t MIN_STEP = 64 * 1024;
constexpr size_t MAX_STEP = 1024 * 1024;

// Input of unknown size (a pipe, a terminal) is read into a small buffer
// first. Once it outgrows that, it moves into a reservation of address space
// large enough for any input held in memory: only the pages that are
// written take memory, so the buffer never needs to move again, which would
// copy everything read so far and, for a moment, hold it twice. Where the
// system refuses that much, less is reserved, down to twice the old size;
// an input beyond the reservation moves again into twice its size.
constexpr size_t LARGE_RESERVE = size_t{4} << 30;

// A pipe that holds this much lets the writer run further ahead of the
// reads of a large input: fewer switches between the two processes.
constexpr int PIPE_BUFFER = 1 << 20;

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

// Reserves `bytes`, or as much below it as the system grants, down to
// `least`; false when not even `least` could be had.
bool reserve_up_to(std::string& data, size_t bytes, size_t least) {
  for (; bytes >= least; bytes /= 2) {
    try {
      data.reserve(bytes);
      prefer_huge_pages(data);
      return true;
    } catch (const std::bad_alloc&) {
    }
  }
  return false;
}

// The first buffer: the size of a regular file's rest (one byte more, so
// that the read that sees the end fits too), else MIN_STEP.
bool reserve_first(int fd, std::string& data) {
  struct stat info;
  size_t size = MIN_STEP;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    off_t offset = lseek(fd, 0, SEEK_CUR);
    off_t left = info.st_size - (offset > 0 ? offset : 0);
    if (left > 0) size = static_cast<size_t>(left) + 1;
  }
  return reserve_up_to(data, size, std::min(size, MIN_STEP));
}

// Moves the `used` bytes into a buffer with more room, and lets a pipe
// hold more. False when no more memory could be had.
bool grow(int fd, std::string& data, size_t used) {
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) fcntl(fd, F_SETPIPE_SZ, PIPE_BUFFER);
  std::string bigger;
  size_t least = data.capacity() * 2;
  if (!reserve_up_to(bigger, std::max(LARGE_RESERVE, least), least)) return false;
  bigger.append(data, 0, used);
  data.swap(bigger);
  return true;
}

// Makes room for the next read after `used` bytes. False when no more
// memory could be had.
bool make_room(int fd, std::string& data, size_t used) {
  if (used == data.capacity() && !grow(fd, data, used)) return false;
  size_t step = std::clamp(used, MIN_STEP, MAX_STEP);
  data.resize(std::min(data.capacity(), used + step));
  return true;
}

}  // namespace

util::Expected<std::string> read_all_text(int fd) {
  std::string data;
  if (!reserve_first(fd, data)) return util::make_error(text::os_error(ENOMEM));
  size_t used = 0;
  for (;;) {
    if (used == data.size() && !make_room(fd, data, used)) {
      return util::make_error(text::os_error(ENOMEM));
    }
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
