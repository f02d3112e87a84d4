// Which Markdown files the test command handles: the check that the named
// paths exist, the walk that collects the files under each path, and the
// ordering that makes the list sorted and free of repeats.
#pragma once

#include <string>
#include <vector>

namespace runner {

// The paths, in order and with repeats, whose metadata cannot be read
// (links followed, so a dangling link is listed; any error counts, not only
// a missing file).
std::vector<std::string> missing_paths(const std::vector<std::string>& paths);

// Appends the Markdown files under `path` to `files`: the path itself when it
// is a regular file whose extension is exactly "md", else, for a directory,
// what the walk of each of its entries finds, at any depth, hidden entries
// and linked files and directories included. Each file is appended as
// reached: `path` as given, or joined with the entry names below it.
// Unreadable directories and entries and files of other kinds pass silently.
// A directory that is already being walked further up (a link to itself or
// to an ancestor) is not entered again, so the walk always ends.
void collect_one(const std::string& path, std::vector<std::string>& files);

// Sorts stably by component order (the root, then ".", then "..", then
// names byte by byte, a prefix first) and drops every path whose components
// equal those of the path before it: "docs//a.md" and "docs/a.md/" are one
// path, "./a.md" and "a.md" are two.
void sort_and_dedup(std::vector<std::string>& files);

// `collect_one` for each path in order, then `sort_and_dedup`.
std::vector<std::string> collect(const std::vector<std::string>& paths);

}  // namespace runner
