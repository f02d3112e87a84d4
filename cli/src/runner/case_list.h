// What of a document becomes cases, checked and built before anything of it
// runs: the fixture blocks are validated, the language filter applied, and
// one case made per block, or per table row for an "each_row" block.
#pragma once

#include <string_view>
#include <vector>

#include "expected.h"
#include "runner/markdown_runner.h"

namespace runner {

// The first fixture block whose "file" directive is invalid or that also
// names a run or output directive.
util::Status check_fixture_blocks(const std::vector<Block>& blocks);

// Whether the block passes the language filter ("all" or "bash").
bool passes_filter(const Block& block, std::string_view lang);

// The document's cases in document order, or the message of the first
// "each_row" block whose table is not usable.
util::Expected<std::vector<Case>> build_cases(const MarkdownRunner& runner);

}  // namespace runner
