// Unified diff of two texts: Myers' O(ND) algorithm in its linear-space
// form (bisect at the middle snake, recurse on both halves), over lines
// interned as integers.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "comparator.h"

namespace comparator {
namespace {

constexpr size_t CONTEXT = 3;

// Lines end after LF, after CR LF, and after a CR that no LF follows; each
// keeps its line break.
std::vector<std::string_view> diff_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      lines.push_back(text.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Marks which lines of `a` are deleted and which of `b` are inserted in a
// shortest edit script.
class Myers {
 public:
  Myers(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
        std::vector<bool>& deleted, std::vector<bool>& inserted)
      : a_(a), b_(b), deleted_(deleted), inserted_(inserted) {
    size_t diagonals = a.size() + b.size() + 3;
    forward_.resize(diagonals);
    backward_.resize(diagonals);
    offset_ = static_cast<long>(b.size()) + 1;
  }

  void run() { compare(0, static_cast<long>(a_.size()), 0, static_cast<long>(b_.size())); }

 private:
  void compare(long xoff, long xlim, long yoff, long ylim) {
    while (xoff < xlim && yoff < ylim && a_[xoff] == b_[yoff]) ++xoff, ++yoff;
    while (xoff < xlim && yoff < ylim && a_[xlim - 1] == b_[ylim - 1]) --xlim, --ylim;
    if (xoff == xlim) {
      for (long y = yoff; y < ylim; ++y) inserted_[y] = true;
    } else if (yoff == ylim) {
      for (long x = xoff; x < xlim; ++x) deleted_[x] = true;
    } else {
      auto [xmid, ymid] = middle_snake(xoff, xlim, yoff, ylim);
      compare(xoff, xmid, yoff, ymid);
      compare(xmid, xlim, ymid, ylim);
    }
  }

  long& fd(long diagonal) { return forward_[diagonal + offset_]; }
  long& bd(long diagonal) { return backward_[diagonal + offset_]; }

  // Runs shortest paths from both corners at once, on diagonals x - y,
  // until they overlap; the meeting point splits the problem into two
  // whose edit distances are each about half. Both ranges are non-empty
  // and differ at both ends, so the point is never a corner.
  std::pair<long, long> middle_snake(long xoff, long xlim, long yoff, long ylim) {
    const long dmin = xoff - ylim, dmax = xlim - yoff;
    const long fmid = xoff - yoff, bmid = xlim - ylim;
    const bool odd = ((fmid - bmid) & 1) != 0;
    long fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
    fd(fmid) = xoff;
    bd(bmid) = xlim;
    for (;;) {
      // One more edit forward. Diagonals just outside the range are seeded
      // so that the loop below never reads a stale entry.
      if (fmin > dmin) fd(--fmin - 1) = -1; else ++fmin;
      if (fmax < dmax) fd(++fmax + 1) = -1; else --fmax;
      for (long d = fmax; d >= fmin; d -= 2) {
        long lo = fd(d - 1), hi = fd(d + 1);
        long x = lo < hi ? hi : lo + 1;
        long y = x - d;
        while (x < xlim && y < ylim && a_[x] == b_[y]) ++x, ++y;
        fd(d) = x;
        if (odd && bmin <= d && d <= bmax && bd(d) <= x) return {x, y};
      }
      // One more edit backward.
      if (bmin > dmin) bd(--bmin - 1) = LONG_MAX; else ++bmin;
      if (bmax < dmax) bd(++bmax + 1) = LONG_MAX; else --bmax;
      for (long d = bmax; d >= bmin; d -= 2) {
        long lo = bd(d - 1), hi = bd(d + 1);
        long x = lo < hi ? lo : hi - 1;
        long y = x - d;
        while (x > xoff && y > yoff && a_[x - 1] == b_[y - 1]) --x, --y;
        bd(d) = x;
        if (!odd && fmin <= d && d <= fmax && x <= fd(d)) return {x, y};
      }
    }
  }

  const std::vector<uint32_t>& a_;
  const std::vector<uint32_t>& b_;
  std::vector<bool>& deleted_;
  std::vector<bool>& inserted_;
  std::vector<long> forward_, backward_;
  long offset_ = 0;
};

// A line that does not occur in the other text is changed in every edit
// script and is no part of any common subsequence; leaving such lines out
// before the search keeps the script shortest and makes texts with few
// lines in common cheap.
std::vector<uint32_t> shared_only(const std::vector<uint32_t>& lines,
                                  const std::vector<bool>& in_other, std::vector<bool>& changed,
                                  std::vector<size_t>& positions) {
  std::vector<uint32_t> kept;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (in_other[lines[i]]) {
      kept.push_back(lines[i]);
      positions.push_back(i);
    } else {
      changed[i] = true;
    }
  }
  return kept;
}

void diff_ids(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, size_t id_count,
              std::vector<bool>& deleted, std::vector<bool>& inserted) {
  std::vector<bool> in_a(id_count), in_b(id_count);
  for (uint32_t id : a) in_a[id] = true;
  for (uint32_t id : b) in_b[id] = true;
  std::vector<size_t> a_positions, b_positions;
  std::vector<uint32_t> a_kept = shared_only(a, in_b, deleted, a_positions);
  std::vector<uint32_t> b_kept = shared_only(b, in_a, inserted, b_positions);
  std::vector<bool> kept_deleted(a_kept.size()), kept_inserted(b_kept.size());
  Myers(a_kept, b_kept, kept_deleted, kept_inserted).run();
  for (size_t i = 0; i < a_kept.size(); ++i)
    if (kept_deleted[i]) deleted[a_positions[i]] = true;
  for (size_t j = 0; j < b_kept.size(); ++j)
    if (kept_inserted[j]) inserted[b_positions[j]] = true;
}

// One run of changes between unchanged lines: `old_count` lines deleted at
// `old_start` of the expected text, `new_count` inserted at `new_start`.
struct Change {
  size_t old_start, old_count, new_start, new_count;
  size_t old_end() const { return old_start + old_count; }
  size_t new_end() const { return new_start + new_count; }
};

// The changes between the two line lists. Equal ends are cut off before the
// lines are interned, which keeps the tables small for nearly equal texts.
std::vector<Change> changes(const std::vector<std::string_view>& old_lines,
                            const std::vector<std::string_view>& new_lines) {
  size_t prefix = 0;
  while (prefix < old_lines.size() && prefix < new_lines.size() &&
         old_lines[prefix] == new_lines[prefix])
    ++prefix;
  size_t suffix = 0;
  while (suffix < old_lines.size() - prefix && suffix < new_lines.size() - prefix &&
         old_lines[old_lines.size() - 1 - suffix] == new_lines[new_lines.size() - 1 - suffix])
    ++suffix;

  std::unordered_map<std::string_view, uint32_t> ids;
  ids.reserve(old_lines.size() + new_lines.size() - 2 * (prefix + suffix));
  auto intern = [&](const std::vector<std::string_view>& lines) {
    std::vector<uint32_t> out;
    out.reserve(lines.size() - prefix - suffix);
    for (size_t i = prefix; i < lines.size() - suffix; ++i)
      out.push_back(ids.emplace(lines[i], static_cast<uint32_t>(ids.size())).first->second);
    return out;
  };
  std::vector<uint32_t> a = intern(old_lines);
  std::vector<uint32_t> b = intern(new_lines);
  std::vector<bool> deleted(a.size()), inserted(b.size());
  diff_ids(a, b, ids.size(), deleted, inserted);

  std::vector<Change> result;
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && !deleted[i] && !inserted[j]) {
      ++i, ++j;
      continue;
    }
    Change change{prefix + i, 0, prefix + j, 0};
    while (i < a.size() && deleted[i]) ++i, ++change.old_count;
    while (j < b.size() && inserted[j]) ++j, ++change.new_count;
    result.push_back(change);
  }
  return result;
}

// "start,count" and "start" alone for one line; for no line, start is the
// number of the line before the hunk.
std::string range(size_t start, size_t count) {
  if (count == 0) return std::to_string(start) + ",0";
  if (count == 1) return std::to_string(start + 1);
  return std::to_string(start + 1) + "," + std::to_string(count);
}

void append_line(std::string& out, char mark, std::string_view line) {
  out += mark;
  out += line;
  char last = line.empty() ? '\0' : line.back();
  if (last != '\n' && last != '\r') out += "\n\\ No newline at end of file\n";
}

// Writes the changes [first, last) as one hunk with its context.
void append_hunk(std::string& out, const std::vector<std::string_view>& old_lines,
                 const std::vector<std::string_view>& new_lines, const Change* first,
                 const Change* last) {
  const Change& final_change = *(last - 1);
  size_t before = std::min(CONTEXT, first->old_start);
  size_t after = std::min(CONTEXT, old_lines.size() - final_change.old_end());
  size_t old_start = first->old_start - before;
  size_t new_start = first->new_start - before;
  size_t old_count = final_change.old_end() + after - old_start;
  size_t new_count = final_change.new_end() + after - new_start;
  out += "@@ -" + range(old_start, old_count) + " +" + range(new_start, new_count) + " @@\n";

  size_t i = old_start;
  for (const Change* change = first; change != last; ++change) {
    for (; i < change->old_start; ++i) append_line(out, ' ', old_lines[i]);
    for (; i < change->old_end(); ++i) append_line(out, '-', old_lines[i]);
    for (size_t j = change->new_start; j < change->new_end(); ++j)
      append_line(out, '+', new_lines[j]);
  }
  for (; i < old_start + old_count; ++i) append_line(out, ' ', old_lines[i]);
}

}  // namespace

std::string generate_diff(std::string_view actual, std::string_view expected) {
  std::vector<std::string_view> old_lines = diff_lines(expected);
  std::vector<std::string_view> new_lines = diff_lines(actual);
  std::vector<Change> all = changes(old_lines, new_lines);
  if (all.empty()) return {};

  std::string out = "--- expected\n+++ actual\n";
  const Change* begin = all.data();
  const Change* end = begin + all.size();
  while (begin != end) {
    // Changes at most 2 * CONTEXT unchanged lines apart share a hunk.
    const Change* last = begin + 1;
    while (last != end && last->old_start - (last - 1)->old_end() <= 2 * CONTEXT) ++last;
    append_hunk(out, old_lines, new_lines, begin, last);
    begin = last;
  }
  return out;
}

}  // namespace comparator
