#pragma once
// A private session bus (dbus-daemon) with a desktop-notification service on it that records
// every notice it is sent. The bus's address goes into DBUS_SESSION_BUS_ADDRESS while the
// object lives.
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace testing_support {

struct Notice {
  std::string appName;
  std::string title;
  std::string text;
  int timeoutMs;
};

class NotificationService {
 public:
  NotificationService();
  ~NotificationService();
  NotificationService(const NotificationService&) = delete;
  NotificationService& operator=(const NotificationService&) = delete;

  bool ready() const { return ready_; }
  // Waits (bounded) until that many notices arrived; answers all of them.
  std::vector<Notice> WaitForNotices(std::size_t count, int timeoutMs = 10000);

 private:
  struct Service;
  TempDir dir_;
  ChildProcess daemon_;
  std::unique_ptr<ScopedEnv> address_;
  std::unique_ptr<Service> service_;
  bool ready_ = false;
};

}  // namespace testing_support
