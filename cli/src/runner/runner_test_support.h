// Test support for the runner: the runner of a document given as text,
// built inside a sandbox that is also the working directory and holds the
// TMPDIR, so that a test sees every temporary directory the runner leaves.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "context/context_test_support.h"
#include "parser.h"
#include "runner/markdown_runner.h"

namespace runner_test {

namespace fs = std::filesystem;

class RunnerTest : public testing::Test {
 protected:
  // The runner of `document` as the file `file` (relative to the sandbox),
  // with its configuration looked up from there as the driver does.
  MarkdownRunner& load(std::string_view document, const fs::path& file = "doc.md") {
    util::Expected<ContextRegistry> registry = ContextRegistry::create(file);
    if (!registry) {
      ADD_FAILURE() << registry.error();
      std::abort();
    }
    ParseResult parsed = parser::parse_markdown(document);
    NamedRuns runs = NamedRuns::create(parsed.blocks);
    runner.emplace(MarkdownRunner{file, "all", std::move(parsed), std::move(*registry),
                                  std::move(runs), {}, {}, 30});
    return *runner;
  }

  // The test block at `index` in document order.
  const Block& block(size_t index) const {
    if (index >= runner->parsed.blocks.size()) {
      ADD_FAILURE() << "no block " << index;
      std::abort();
    }
    return runner->parsed.blocks[index];
  }

  // The row context of row `n` (from 1) of the table that block `index`
  // iterates, as the case builder makes it.
  RowContext row_of(size_t index, size_t n) const {
    auto rows = runner->rows_for(block(index));
    if (!rows || n == 0 || n > rows->second.size()) {
      ADD_FAILURE() << "no row " << n << " for block " << index;
      std::abort();
    }
    return RowContext{rows->first + ":" + std::to_string(n), rows->first, rows->second[n - 1]};
  }

  // Declared after the sandbox, so the runner is released first and the
  // sandbox then checks that TMPDIR is empty.
  context_test::Sandbox sandbox;
  std::optional<MarkdownRunner> runner;
};

}  // namespace runner_test
