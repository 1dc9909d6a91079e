/*
 * These tests cover Auto, a counted handle over AutoBase objects. Shape counts each Release call
 * through an int owned by the test and exposes mUseCount, so each test can trace the count as
 * handles are copied, assigned, nulled and destroyed. Converting between Auto types checks the
 * held object's class at run time, and the TABRIX_TYPE_NAME strings are the class names quoted in
 * the expected log and assertion texts. CapturedLogs collects the error lines for indexing an
 * empty handle or a class with no fields. A death test reads the assertion file written under a
 * temporary working directory while the clock is fixed.
 */
#include "Tabrix/core/Auto.h"
#include "Tabrix/core/Data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/CaptureLog.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempDir.h"

namespace {

// Counts its releases and lets the tests see its use count.
class Shape : public AutoBase {
 public:
  explicit Shape(int* releases) : releases_(releases) {}
  // Counts the call before the base release runs, so the counter stays 0 while any handle still
  // holds the object.
  void Release() override {
    ++*releases_;
    AutoBase::Release();
  }
  // Reports the public flag, so a test can make a live object look null to valid().
  bool isNull() const override { return null; }
  int count() const { return mUseCount; }

  bool null = false;

 private:
  int* releases_;
};

class Circle : public Shape {
 public:
  using Shape::Shape;
};

class Square : public Shape {
 public:
  using Shape::Shape;
};

}  // namespace

// These stay outside the anonymous namespace, and the names they register are the ones the
// expected log and assertion texts below quote.
TABRIX_TYPE_NAME(Shape, "class Shape");
TABRIX_TYPE_NAME(Circle, "class Circle");
TABRIX_TYPE_NAME(Square, "class Square");

namespace {

using testing_support::CapturedLogs;

// The count is traced step by step: first makes 1, the copy makes 2, the assignment makes 3, and
// setNull drops it to 2. Leaving the inner scope destroys second and brings the count back to 1.
// No release happens until first is destroyed.
TEST(Auto, EachHandleHoldsOneCountAndTheLastReleasesOnce) {
  int releases = 0;
  auto* shape = new Shape(&releases);
  {
    Auto<Shape> first(shape);
    EXPECT_EQ(shape->count(), 1);
    {
      Auto<Shape> second(first);
      EXPECT_EQ(shape->count(), 2);
      Auto<Shape> third;
      third = second;
      EXPECT_EQ(shape->count(), 3);
      third.setNull();
      EXPECT_EQ(shape->count(), 2);
      EXPECT_FALSE(third.valid());
    }
    EXPECT_EQ(shape->count(), 1);
    EXPECT_EQ(releases, 0);
  }
  EXPECT_EQ(releases, 1);
}

// Self-assignment and assigning the raw pointer already held must keep the count at 1. A handle
// that released before taking would free the object here, which the counter staying at 0 rules
// out.
TEST(Auto, AssigningTheHeldObjectChangesNothing) {
  int releases = 0;
  auto* shape = new Shape(&releases);
  Auto<Shape> handle(shape);
  Auto<Shape>& same = handle;
  handle = same;
  EXPECT_EQ(shape->count(), 1);
  handle = shape;
  EXPECT_EQ(shape->count(), 1);
  EXPECT_EQ(releases, 0);
  EXPECT_TRUE(handle.valid());
}

// a had only one holder, so it is released, making the counter 1, and b becomes shared with a
// count of 2. Assigning nullptr drops b back to 1 and empties the handle.
TEST(Auto, AssigningAnotherObjectDropsTheOldOne) {
  int releases = 0;
  auto* a = new Shape(&releases);
  auto* b = new Shape(&releases);
  Auto<Shape> handle(a);
  Auto<Shape> other(b);
  handle = other;
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(b->count(), 2);
  handle = nullptr;
  EXPECT_EQ(b->count(), 1);
  EXPECT_FALSE(handle.valid());
}

// valid() needs a held object whose isNull() returns false, so flipping the flag invalidates a
// handle that still holds it.
TEST(Auto, ValidNeedsAnObjectThatDoesNotReportNull) {
  int releases = 0;
  Auto<Shape> empty;
  EXPECT_FALSE(empty.valid());
  Auto<Shape> handle(new Shape(&releases));
  EXPECT_TRUE(handle.valid());
  handle->null = true;
  EXPECT_FALSE(handle.valid());
}

// A Circle held as a Shape converts to Auto<Square> as an empty handle and leaves the count alone.
// Converting it to Auto<Circle> shares it and adds one count.
TEST(Auto, ConversionChecksTheClassAtRunTime) {
  int releases = 0;
  auto* circle = new Circle(&releases);
  Auto<Shape> shape(circle);

  Auto<Square> square(shape);
  EXPECT_FALSE(square.valid());
  EXPECT_EQ(circle->count(), 1);

  Auto<Circle> same(shape);
  EXPECT_TRUE(same.valid());
  EXPECT_EQ(circle->count(), 2);

  Auto<Square> from_empty{Auto<Shape>()};
  EXPECT_FALSE(from_empty.valid());
}

// Indexing an empty handle, with an int or a string key, logs one error naming the class and the
// key and returns an empty Data.
TEST(Auto, IndexOnAnEmptyHandleLogsAndGivesAnEmptyData) {
  CapturedLogs logs;
  Auto<Shape> empty;
  EXPECT_TRUE(empty[3].empty());
  EXPECT_EQ(logs.errors(),
            std::vector<std::string>{
                "ERROR [Tabrix/Auto]>[101], [Auto<class Shape>::operator []]\r\n"
                "   X: \r\nERROR: Data object [class Shape] is NULL, when get >[3]\r\n"});
  logs.clear();
  EXPECT_TRUE(empty["CHINA"].empty());
  EXPECT_EQ(logs.errors(),
            std::vector<std::string>{
                "ERROR [Tabrix/Auto]>[101], [Auto<class Shape>::operator []]\r\n"
                "   X: \r\nERROR: Data object [class Shape] is NULL, when get >[CHINA]\r\n"});
}

// Shape does not override _getData, so the base version logs the key and returns an empty Data,
// whether reached through operator[] or called directly.
TEST(Auto, DataOfAClassWithoutFieldsLogsAndIsEmpty) {
  CapturedLogs logs;
  int releases = 0;
  Auto<Shape> handle(new Shape(&releases));
  EXPECT_TRUE(handle[7].empty());
  EXPECT_TRUE(handle->_getData("name").empty());
  const std::string prefix =
      "   X: \r\nNo overwrite AutoBase _getData function, or load error data object "
      "[class AutoBase *] of key ";
  EXPECT_EQ(logs.errors(),
            (std::vector<std::string>{
                "ERROR [Tabrix/Auto]>[29], [AutoBase::_getData]\r\n" + prefix + "[7]\r\n",
                "ERROR [Tabrix/Auto]>[28], [AutoBase::_getData]\r\n" + prefix + "[name]\r\n"}));
}

// The Log directory must exist before the failing access. The dying child writes the assertion
// line into a file named after the clock's day, then the parent reads it back: time, source tag,
// method, failed condition and class.
TEST(AutoDeathTest, MemberAccessOnAnEmptyHandleIsAnAssertionNamingTheClass) {
  testing_support::TempDir dir;
  testing_support::ScopedWorkingDir cwd(dir.path());
  testing_support::FixedClock clock(2021, 7, 5, 9, 5, 7);
  std::filesystem::create_directory(dir.file("Log"));
  Auto<Circle> empty;
  EXPECT_DEATH(empty->count(), "");
  EXPECT_EQ(testing_support::ReadFile(dir.file("Log/assert_2021_07_05.log")),
            "[ 9: 5: 7] [Tabrix/Auto][66][Auto<class Circle>::operator ->][m_pBase!=NULL]>"
            "[class Circle] class's hand is null\n");
}

}  // namespace
