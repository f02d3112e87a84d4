// The options of the test command: flags, the two value options and the
// paths, read left to right; a usage error ends the reading at once.
#include <optional>
#include <string_view>

#include "output.h"
#include "runner/runner.h"
#include "text.h"

namespace runner {

constexpr std::string_view TEST_USAGE =
    "quorvalin test - Run code blocks in markdown files as tests.\n"
    "\n"
    "Usage:\n"
    "    quorvalin test [OPTIONS] [PATHS...]\n"
    "\n"
    "Options:\n"
    "    -v, --verbose        Show each block result\n"
    "    -q, --quiet          Suppress summary and failure diagnostics\n"
    "    -x, --fail-fast      Stop after the first failure\n"
    "    --timeout SECONDS    Per-block timeout (default: 30)\n"
    "    --lang LANG          Language filter: all or bash\n"
    "    -h, --help           Show this help";

// A value is always the next word, even one that begins with "-" or is
// empty; there is no "--opt=value" form, no bundling of short flags and no
// end-of-options word.
ParsedArgs<TestArgs> parse_test_args(const std::vector<std::string>& words) {
  TestArgs args;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "-h" || word == "--help") {
      output::print_line(stdout, TEST_USAGE);
      return 0;
    }
    if (word == "-v" || word == "--verbose") {
      args.verbose = true;
    } else if (word == "-q" || word == "--quiet") {
      args.quiet = true;
    } else if (word == "-x" || word == "--fail-fast") {
      args.fail_fast = true;
    } else if (word == "--lang") {
      if (i + 1 == words.size()) return output::print_error("--lang requires a value");
      const std::string& value = words[++i];
      if (value != "all" && value != "bash") {
        return output::print_error("--lang must be all or bash");
      }
      args.lang = value;
    } else if (word == "--timeout") {
      if (i + 1 == words.size()) return output::print_error("--timeout requires a value");
      std::optional<uint64_t> value = text::parse_unsigned(words[++i]);
      if (!value) return output::print_error("--timeout must be an integer");
      args.timeout = *value;
    } else if (!word.empty() && word[0] == '-') {
      return output::print_error("unknown option: " + text::lossy_utf8(word));
    } else {
      args.paths.push_back(word);
    }
  }
  if (args.paths.empty()) args.paths.push_back(".");
  return args;
}

}  // namespace runner
