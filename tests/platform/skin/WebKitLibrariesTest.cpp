// WebKit's libraries inside our programs: in the sanitizer build the script engine they carry
// (built without RTTI) must end without a report, while our own code stays checked.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <cstdlib>

namespace {

// A script engine made and ended runs JSC::VM::~VM, which releases the engine's shared
// pointers through whichever copy of libstdc++'s counter the program lends it.
TEST(WebKitLibraries, TheScriptEngineEndsWithoutASanitizerReport) {
  JSCContext* context = jsc_context_new();
  ASSERT_NE(context, nullptr);
  JSCValue* value = jsc_context_evaluate(context, "'ended' + 1", -1);
  gchar* text = jsc_value_to_string(value);
  EXPECT_STREQ(text, "ended1");
  g_free(text);
  g_object_unref(value);
  g_object_unref(context);
}

struct Shape {
  virtual ~Shape() = default;
  virtual int Sides() const { return 0; }
};

// The same check still ends the program on a fault of our own.
TEST(WebKitLibraries, AnInvalidVptrInOurCodeStillEndsTheProgram) {
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_DEATH(
      {
        alignas(Shape) unsigned char raw[sizeof(Shape)] = {};
        const Shape* shape = reinterpret_cast<const Shape*>(raw);
        std::exit(shape->Sides());
      },
      "invalid vptr");
#else
  GTEST_SKIP() << "a check of the sanitizer build";
#endif
}

}  // namespace
