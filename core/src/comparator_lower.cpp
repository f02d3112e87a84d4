// Ignore-case search and equality without a lower-cased copy of the whole
// output: the text is lower-cased in pieces that end at an LF. Lower-casing
// looks at context only for the final sigma, and an LF (neither cased nor
// case-ignorable) ends that context, so the pieces joined equal the text
// lower-cased at once.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "comparator_internal.h"
#include "text.h"

namespace comparator::internal {
namespace {

constexpr size_t PIECE = 64 * 1024;

// Calls `visit` with each lower-cased piece in order until it returns false.
template <typename Visit>
void for_each_lowered_piece(std::string_view text, Visit&& visit) {
  std::string lowered;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start + PIECE;
    if (end >= text.size()) {
      end = text.size();
    } else {
      size_t lf = text.find('\n', end);
      end = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    std::string_view piece = text.substr(start, end - start);
    if (is_ascii(piece)) {
      lowered.assign(piece);
      for (char& c : lowered) c = lower_ascii(c);
    } else {
      lowered = text::to_lower(piece);
    }
    if (!visit(std::string_view(lowered))) return;
    start = end;
  }
}

}  // namespace

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::vector<bool> occur_lowered(std::string_view text,
                                const std::vector<std::string>& lowered_needles) {
  std::vector<bool> found(lowered_needles.size());
  size_t remaining = 0;
  size_t longest = 0;
  for (size_t i = 0; i < lowered_needles.size(); ++i) {
    if (lowered_needles[i].empty()) found[i] = true;
    else ++remaining;
    longest = std::max(longest, lowered_needles[i].size());
  }
  // Each window starts with the last `longest - 1` bytes of the one before,
  // so a needle that straddles two pieces is still seen whole.
  std::string window;
  for_each_lowered_piece(text, [&](std::string_view piece) {
    window += piece;
    for (size_t i = 0; i < lowered_needles.size(); ++i) {
      if (!found[i] && occurs(window, lowered_needles[i])) {
        found[i] = true;
        --remaining;
      }
    }
    if (window.size() >= longest) window.erase(0, window.size() - (longest - 1));
    return remaining > 0;
  });
  return found;
}

bool occurs_lowered(std::string_view text, std::string_view lowered_needle) {
  return occur_lowered(text, {std::string(lowered_needle)})[0];
}

bool equal_lowered(std::string_view text, std::string_view lowered_other) {
  size_t offset = 0;
  bool equal = true;
  for_each_lowered_piece(text, [&](std::string_view piece) {
    equal = offset + piece.size() <= lowered_other.size() &&
            std::memcmp(piece.data(), lowered_other.data() + offset, piece.size()) == 0;
    offset += piece.size();
    return equal;
  });
  return equal && offset == lowered_other.size();
}

}  // namespace comparator::internal
