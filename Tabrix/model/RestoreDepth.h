#pragma once
// The binary readers descend into nested values (containers in cells, records, sub-schemas,
// sub-tables) by recursion, so a crafted image of a few kilobytes could run the stack out.
// Every descent holds one of these for as long as it reads; one nested deeper than kMaxDepth
// is refused. The count belongs to the thread.
class RestoreDepth {
 public:
  static constexpr int kMaxDepth = 64;

  // One level more, or, past the limit, the error line under the caller's source, line and
  // function and no level taken.
  RestoreDepth(const char* source, int line, const char* function);
  ~RestoreDepth();
  RestoreDepth(const RestoreDepth&) = delete;
  RestoreDepth& operator=(const RestoreDepth&) = delete;

  bool refused() const { return mRefused; }
  // The levels this thread is reading inside now.
  static int Current();

 private:
  bool mRefused;
};
