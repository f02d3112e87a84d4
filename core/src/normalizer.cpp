#include "normalizer.h"

namespace normalizer {

std::string normalize(std::string text, NormalizeOptions) { return text; }

std::string strip_ansi(std::string_view text) { return std::string(text); }

}  // namespace normalizer
