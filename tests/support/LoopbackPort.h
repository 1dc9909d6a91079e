#pragma once
// A free port on 127.0.0.1 for a program that must be told its port (aria2c, nginx). It may
// be taken before the program binds it: callers start the program again on another. Servers
// of our own bind port 0 and report the port they got instead.

namespace testing_support {

// Any TCP port on 127.0.0.1 that nothing listens on at the moment; 0 when none could be had.
int FreeLoopbackPort();

}  // namespace testing_support
