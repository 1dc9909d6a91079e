#pragma once
// Calls met with a FIFO where they expect a file: a call that waits for someone at the FIFO's
// other end fails the case at a bound instead of holding the test program for good.
#include <functional>
#include <string>

namespace testing_support {

// Runs the call on a thread of its own; false when it still waits at the bound. A call waiting
// to open the FIFO is then let go, its other end opened and closed until it returns, so that
// the case ends either way.
bool ReturnsAtOnce(const std::string& fifo, const std::function<void()>& call);

}  // namespace testing_support
