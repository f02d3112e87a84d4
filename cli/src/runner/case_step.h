// The case step: one case of a document from its kind to its outcome. It
// runs the case (skip, console, run, output or plain bash), lets the
// registry tear down the contexts the case used up, prints the outcome's
// lines and adds it to the tally.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "runner/markdown_runner.h"
#include "runner/outcome.h"
#include "runner/report.h"

namespace runner {

// A console transcript block: language exactly "console" and a "quorvalin"
// key.
bool is_console_block(const Block& block);

// What the cases of one document work out once and share: the table key
// (or the table's message) of each run block that row output cases check
// against, so that a table is not rebuilt for every one of its rows.
struct DocumentCache {
  std::map<std::string, util::Expected<std::string>, std::less<>> run_tables;
};

// Runs the case and gives its result, without finishing it.
CaseResult execute_case(const Case& c, MarkdownRunner& runner, DocumentCache& cache);

// The whole step; returns whether the outcome counted a failure.
bool run_case(Case c, MarkdownRunner& runner, DocumentCache& cache, RunTally& tally,
              const ReportOptions& report);

}  // namespace runner
