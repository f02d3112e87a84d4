// Small helpers shared by the comparator's source files; not part of its
// interface.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "comparator.h"

namespace comparator::internal {

// Substring search in linear time (glibc's memmem is two-way), which keeps
// containment checks over large outputs near the speed of grep.
bool occurs(std::string_view haystack, std::string_view needle);

// The offset of the first occurrence of `needle` at or after `from`, or
// npos; the same search.
size_t find_from(std::string_view haystack, std::string_view needle, size_t from);

bool is_ascii(std::string_view text);

inline char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Ignore-case searches over the lower-cased text, produced and consumed
// piece by piece so that a large output is never lower-cased as a whole.
// The needles and the other text are already lower-cased.
bool occurs_lowered(std::string_view text, std::string_view lowered_needle);
std::vector<bool> occur_lowered(std::string_view text,
                                const std::vector<std::string>& lowered_needles);
bool equal_lowered(std::string_view text, std::string_view lowered_other);

// The text trimmed, split at LF, each piece trimmed, empty pieces dropped.
std::vector<std::string_view> non_blank_lines(std::string_view text);

inline CompareResult matched(CompareMode mode) { return CompareResult{{}, true, mode}; }

inline CompareResult mismatch(std::string message, CompareMode mode) {
  return CompareResult{std::move(message), false, mode};
}

}  // namespace comparator::internal
