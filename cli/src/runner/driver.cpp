#include "runner/runner.h"

namespace runner {

int run(const TestArgs&) { return 2; }

}  // namespace runner
