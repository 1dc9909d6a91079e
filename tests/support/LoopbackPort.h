#pragma once
// A free port on 127.0.0.1 for a server a test or a benchmark starts.

namespace testing_support {

// Any TCP port on 127.0.0.1 that nothing listens on at the moment; 0 when none could be had.
int FreeLoopbackPort();

}  // namespace testing_support
