#pragma once
// Runs a test step where it may bind and mount folders without touching the machine's mounts:
// in a private mount namespace whose mounts vanish with it. With the right to make one (root,
// or the root of a user namespace) the step runs here, on a thread of its own that alone enters
// the namespace. Without it the whole current test runs again in a child process under
// `unshare -rm` (a user namespace where this user is root), and its verdict is this test's.
// Everything the test checks must therefore happen inside the step.
#include <functional>
#include <string>

namespace testing_support {

// Empty when the step ran here, or the child's run of the test passed or failed (a failure is
// added to this test with the child's output); otherwise why it could not run anywhere, for
// GTEST_SKIP.
std::string RunInPrivateMountNamespace(const std::function<void()>& step);

// The same for a step that serves and reaches fixed loopback ports (a program's built-in
// server address) without meeting the machine's own listeners: in a private network namespace
// whose loopback is up, entered by the step's thread alone (the processes it starts inherit
// it); the fallback child runs under `unshare -rn`.
std::string RunInPrivateNetwork(const std::function<void()>& step);

}  // namespace testing_support
