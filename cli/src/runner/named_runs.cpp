/*
 * Gives a document's named bash runs their ids and runs them on request, keeping each successful
 * result. create keys each run block by its id directive or its normalized heading. run_with_row
 * then runs one block per id and table row: first its "uses" dependencies, then its context
 * settings and the placeholder substitution of its script, then bash, then the exit code check.
 * Substitution can itself call run_with_row to read a referenced run's JSON output, so runs nest.
 * The stack of keys in progress catches cycles, and the cache makes a key that succeeded run only
 * once.
 */
#include "runner/named_runs.h"

#include <span>
#include <utility>

#include "runner/placeholders.h"
#include "text.h"

namespace fs = std::filesystem;

namespace named_runs {

namespace {

// Null when the key is absent, so an empty value can still be told apart from a missing one.
const std::string* directive(const Block& block, const std::string& key) {
  auto found = block.directives.find(key);
  return found == block.directives.end() ? nullptr : &found->second;
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// An optional "+" or "-" and one or more ASCII digits, within 32 bits.
std::optional<int32_t> signed_decimal(std::string_view text) {
  // The sign is read before it is stripped, so the limit below can allow one more on the negative
  // side.
  bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  // A second sign is rejected, so "+-5" and "-+5" give none.
  if (text.empty() || text[0] == '+') return std::nullopt;
  std::optional<uint64_t> magnitude = text::parse_unsigned(text);
  if (!magnitude) return std::nullopt;
  // The negative limit is one larger: "-2147483648" gives magnitude 2147483648, which equals the
  // limit and fits int32 once negated, while "+2147483648" exceeds 2147483647 and gives none.
  uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (*magnitude > limit) return std::nullopt;
  // The value is negated in 64 bits, because negating 2^31 in int32 would overflow.
  int64_t value = static_cast<int64_t>(*magnitude);
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace

std::string_view result_stream(const ProcessResult& result, std::string_view stream) {
  // Only the exact text "stderr" selects standard error; any other text selects standard output.
  return stream == "stderr" ? std::string_view(result.stderr) : std::string_view(result.stdout);
}

uint64_t timeout_for(const Block& block, uint64_t default_timeout) {
  const std::string* value = directive(block, "timeout");
  if (value == nullptr) return default_timeout;
  // An unparsable value falls back to the default instead of failing, so "timeout: soon" gives the
  // default limit.
  return text::parse_unsigned(*value).value_or(default_timeout);
}

bool is_run_block(const Block& block) {
  // Only the presence of either key counts, not its value, and a block in any language other than
  // bash is never a run.
  return block.lang == "bash" &&
         (block.directives.contains("run") || block.directives.contains("quorvalin-run"));
}

bool is_output_block(const Block& block) {
  for (const char* key : {"expect", "for", "quorvalin-output", "output"}) {
    if (block.directives.contains(key)) return true;
  }
  return false;
}

std::string render_value(const json::Value& value) {
  // Strings are inserted as their raw text without quotes; numbers, booleans, arrays and objects
  // become compact JSON.
  if (value.is_string()) return value.get<std::string>();
  return json::compact(value);
}

std::optional<std::string> expect_target(const Block& block) {
  for (const char* key : {"expect", "for"}) {
    // "expect" is looked up before "for", so with both keys present the "expect" value is the
    // target, even when it is empty.
    if (const std::string* value = directive(block, key)) return *value;
  }
  return std::nullopt;
}

util::Expected<int32_t> expected_exit(const Block& block) {
  // "exit_code" is looked up before "exit", and a malformed "exit_code" fails even when "exit" is
  // a valid number.
  for (const char* key : {"exit_code", "exit"}) {
    const std::string* value = directive(block, key);
    if (value == nullptr) continue;
    std::optional<int32_t> status = signed_decimal(*value);
    if (!status) {
      return util::make_error("exit directive " + std::string(key) + " must be an integer, got " +
                              text::quoted(*value));
    }
    return *status;
  }
  // With neither directive, a run must exit with status 0.
  return 0;
}

util::Expected<std::string> selected_stream(const Block& block) {
  const std::string* value = directive(block, "stream");
  if (value == nullptr) return std::string("stdout");
  // The match is exact, so "STDERR" or " stderr" is an error.
  if (*value == "stdout" || *value == "stderr") return *value;
  return util::make_error("stream directive must be stdout or stderr, got " + text::quoted(*value));
}

// Lowercases, turns each run of characters other than ASCII letters and digits into one "_" and
// drops leading and trailing "_": "  fetch data (v2) " gives "fetch_data_v2", and text with no
// letter or digit gives "".
std::string normalize_lookup(std::string_view text) {
  // Every byte of a non-ASCII character is itself no ASCII letter or digit,
  // so walking bytes gives each run of such characters its single "_".
  std::string lower = text::to_lower(text);
  std::string key;
  key.reserve(lower.size());
  bool in_gap = false;
  for (char c : lower) {
    if (is_ascii_alnum(c)) {
      key += c;
      in_gap = false;
    } else if (!in_gap) {
      key += '_';
      in_gap = true;
    }
  }
  size_t first = key.find_first_not_of('_');
  if (first == std::string::npos) return {};
  size_t last = key.find_last_not_of('_');
  return key.substr(first, last - first + 1);
}

std::optional<std::string> block_id(const Block& block) {
  const std::string* id = directive(block, "id");
  // A non-empty id directive is used as written, without normalization, while a heading is
  // normalized.
  if (id != nullptr && !id->empty()) return *id;
  // A heading made only of punctuation gives the empty string as its id, which is still an id.
  if (block.heading) return normalize_lookup(*block.heading);
  return std::nullopt;
}

}  // namespace named_runs

namespace {

util::Error fail(std::string message) { return util::make_error(std::move(message)); }

// The ids of a "uses" value: split at commas and spaces, trimmed, empty
// pieces dropped, in order.
std::vector<std::string_view> dependency_ids(std::string_view uses) {
  std::vector<std::string_view> ids;
  size_t start = 0;
  // The loop condition uses <= so the piece after the last separator is read; start then passes
  // the end and stops it, and "a, b,,c" gives a, b, c.
  while (start <= uses.size()) {
    size_t end = uses.find_first_of(", ", start);
    if (end == std::string_view::npos) end = uses.size();
    std::string_view id = text::trim(uses.substr(start, end - start));
    if (!id.empty()) ids.push_back(id);
    start = end + 1;
  }
  return ids;
}

// "a -> b -> a": the stack from the first entry equal to `key`, then `key`.
std::optional<std::string> cycle(const std::vector<std::string>& stack, const std::string& key) {
  // The chain begins at the first equal entry, so with stack a, b and key a the result is "a -> b
  // -> a".
  for (size_t j = 0; j < stack.size(); ++j) {
    if (stack[j] != key) continue;
    std::string chain;
    for (size_t i = j; i < stack.size(); ++i) chain += stack[i] + " -> ";
    return chain + key;
  }
  return std::nullopt;
}

// Steps of a run after its key has gone onto the stack: dependencies,
// context, placeholders, bash, and the checks of the result.
util::Expected<ProcessResult> execute(NamedRuns& runs, const Block& run, std::string_view id,
                                      std::optional<RunRow> row, ContextRegistry& registry,
                                      const fs::path& cwd, uint64_t default_timeout) {
  auto uses = run.directives.find("uses");
  if (uses != run.directives.end()) {
    for (std::string_view dependency : dependency_ids(uses->second)) {
      // Each dependency runs without a row, whatever row this run has, so its cached result is
      // shared by every row. The first failure ends this run.
      util::Expected<ProcessResult> done =
          runs.run_with_row(dependency, std::nullopt, registry, cwd, default_timeout);
      if (!done) return fail(done.error());
    }
  }

  std::optional<std::string_view> context;
  if (auto name = run.directives.find("context"); name != run.directives.end()) {
    std::string_view trimmed = text::trim(name->second);
    // A context directive that is blank after trimming counts as none.
    if (!trimmed.empty()) context = trimmed;
  }
  std::optional<std::string_view> row_key;
  if (row) row_key = row->key;
  util::Expected<ContextSettings> settings = registry.resolve_scoped(context, cwd, row_key);
  if (!settings) return fail(settings.error());

  // Placeholders see the row's cells only when this run was asked for a row; they may start
  // further runs.
  util::Expected<std::string> script = runs.substitute_with_row(
      run.code, row ? &row->data : nullptr, registry, cwd, default_timeout);
  if (!script) return fail(script.error());

  uint64_t limit = named_runs::timeout_for(run, default_timeout);
  util::Expected<ProcessResult> result =
      process::run_bash(*script, settings->cwd, settings->env, limit);
  if (!result) return fail("run " + text::quoted(id) + " failed to start: " + result.error());
  if (result->timed_out) {
    return fail("run " + text::quoted(id) + " timed out after " + std::to_string(limit) +
                " seconds");
  }

  // The exit and stream directives are read only after bash has finished. The stream shows up only
  // in the mismatch message and never filters the result.
  util::Expected<int32_t> expected = named_runs::expected_exit(run);
  if (!expected) return fail(expected.error());
  util::Expected<std::string> stream = named_runs::selected_stream(run);
  if (!stream) return fail(stream.error());
  if (result->exit_code != *expected) {
    return fail("run " + text::quoted(id) + " expected exit " + std::to_string(*expected) +
                ", actual exit " + std::to_string(result->exit_code) + ", selected stream " +
                *stream);
  }
  return result;
}

// The replacement of a one-piece placeholder: the row's cell.
util::Expected<std::string> row_value(const TableRowData* row, std::string_view column) {
  if (row == nullptr) {
    return fail("template {{" + std::string(column) + "}} must reference run.field");
  }
  std::optional<json::Value> value = row->get(column);
  // The row's cell value is rendered through render_value.
  if (!value) return fail("unknown row column " + text::quoted(column));
  return named_runs::render_value(*value);
}

// The replacement of a run reference: the run's JSON standard output,
// walked along the later pieces.
util::Expected<std::string> run_field(NamedRuns& runs, std::span<const std::string_view> pieces,
                                      ContextRegistry& registry, const fs::path& cwd,
                                      uint64_t default_timeout) {
  // The first piece names the run and the rest are a path into its JSON standard output. For
  // example, output {"path":"out"} walked along path gives out, without quotes.
  std::string_view id = pieces[0];
  util::Expected<ProcessResult> result =
      runs.run_with_row(id, std::nullopt, registry, cwd, default_timeout);
  if (!result) return fail(result.error());
  util::Expected<json::Value> document = json::parse(result->stdout);
  if (!document) {
    return fail("run " + text::quoted(id) + " did not produce JSON stdout: " + document.error());
  }
  util::Expected<const json::Value*> value = placeholder::walk(*document, pieces.subspan(1));
  if (!value) return fail(value.error());
  return named_runs::render_value(**value);
}

}  // namespace

NamedRuns NamedRuns::create(const std::vector<Block>& blocks) {
  NamedRuns runs;
  for (const Block& block : blocks) {
    if (!named_runs::is_run_block(block)) continue;
    std::optional<std::string> id = named_runs::block_id(block);
    // Each block is copied in, and a later block with the same id replaces an earlier one.
    if (id) runs.blocks.insert_or_assign(std::move(*id), block);
  }
  return runs;
}

const Block* NamedRuns::block(std::string_view id) const {
  auto found = blocks.find(std::string(id));
  return found == blocks.end() ? nullptr : &found->second;
}

util::Expected<ProcessResult> NamedRuns::run_with_row(std::string_view id,
                                                      std::optional<RunRow> row,
                                                      ContextRegistry& registry,
                                                      const fs::path& cwd,
                                                      uint64_t default_timeout) {
  // The cache and cycle key adds "@" and the row key, so each row of the same run is cached and
  // checked on its own.
  std::string key(id);
  if (row) {
    key += '@';
    key += row->key;
  }
  // Only successes are cached, so a failed run is run again each time it is asked for. Each hit
  // returns a clone of the kept result.
  if (auto hit = cache.find(key); hit != cache.end()) return hit->second.clone();

  const Block* run = block(id);
  if (run == nullptr) return fail("unknown run id " + text::quoted(id));
  // A key on the stack is still running and not yet cached, so finding it here means the run
  // depends on itself.
  if (std::optional<std::string> chain = cycle(stack, key)) {
    return fail("cyclic run dependency: " + *chain);
  }

  stack.push_back(key);
  util::Expected<ProcessResult> result =
      execute(*this, *run, id, row, registry, cwd, default_timeout);
  // The key leaves the stack whether the run succeeded or failed, so one failure does not mark
  // later requests as cycles.
  stack.pop_back();
  if (result) cache.insert_or_assign(std::move(key), result->clone());
  return result;
}

util::Expected<std::string> NamedRuns::substitute_with_row(std::string_view source,
                                                           const TableRowData* row,
                                                           ContextRegistry& registry,
                                                           const fs::path& cwd,
                                                           uint64_t default_timeout) {
  return placeholder::substitute(source, [&](std::string_view inner) {
    std::vector<std::string_view> pieces = placeholder::split_path(inner);
    // A placeholder of one piece reads the current row's column; one of several pieces reads a
    // field of another run's output.
    if (pieces.size() == 1) return row_value(row, inner);
    return run_field(*this, pieces, registry, cwd, default_timeout);
  });
}
