#include "os/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "os/interrupt.h"
#include "text.h"

namespace {

// TMPDIR when it is set and not empty, else /tmp. A relative TMPDIR is
// resolved against the working directory now, so that the paths stay valid
// for children that run elsewhere.
std::string temp_base() {
  const char* env = std::getenv("TMPDIR");
  std::string base = env != nullptr && *env != 0 ? env : "/tmp";
  if (base.front() == '/') return base;
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(base, error);
  return error ? base : resolved.string();
}

}  // namespace

util::Expected<TempDir> TempDir::create() {
  std::string path = temp_base();
  if (path.empty() || path.back() != '/') path += '/';
  path += "quorvalin-XXXXXX";
  interrupt::Blocked blocked;
  if (mkdtemp(path.data()) == nullptr) {
    return util::make_error(text::os_error(errno) + " at path " + path);
  }
  return TempDir(std::move(path));
}

TempDir::TempDir(std::string path)
    : path_(std::move(path)), slot_(interrupt::register_dir(path_)) {}

TempDir::TempDir(TempDir&& other) noexcept
    : path_(std::exchange(other.path_, std::string())),
      slot_(std::exchange(other.slot_, -1)) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::exchange(other.path_, std::string());
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

TempDir::~TempDir() { release(); }

// Removes the directory before retracting the interrupt record, so that an
// interrupt during the removal still finishes it.
void TempDir::release() {
  if (path_.empty()) return;
  interrupt::remove_tree(path_.c_str());
  interrupt::unregister_dir(slot_);
  path_.clear();
  slot_ = -1;
}
