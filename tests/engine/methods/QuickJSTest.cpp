/*
 * Checks that the embedded QuickJS engine evaluates a script, stops an endless loop through its
 * interrupt handler, and reports a thrown error's message and stack. One runtime and one context
 * serve the three scripts in turn and are freed at the end.
 */
#include <gtest/gtest.h>
#include <quickjs.h>

#include <string>

namespace {

// Interrupt handler: opaque points to an int budget, and each call takes one from it; returning 1
// asks QuickJS to stop, so a budget of 50 stops the loop on the 50th check.
int StopAfterBudget(JSRuntime*, void* opaque)
{
  int& budget = *static_cast<int*>(opaque);
  return --budget <= 0 ? 1 : 0;
}

std::string ToStdString(JSContext* ctx, JSValueConst v)
{
  // A null result gives an empty string; the C string is freed with the same context.
  const char* s = JS_ToCString(ctx, v);
  std::string out = s ? s : "";
  JS_FreeCString(ctx, s);
  return out;
}

// The embedded engine links and runs: a global script, an interrupt, an exception's stack.
TEST(QuickJSTest, EvaluatesInterruptsAndReportsErrors)
{
  JSRuntime* rt = JS_NewRuntime();
  ASSERT_NE(rt, nullptr);
  // Bounds the scripts to 64 MiB of memory and 1 MiB of stack.
  JS_SetMemoryLimit(rt, 64 << 20);
  JS_SetMaxStackSize(rt, 1 << 20);
  JSContext* ctx = JS_NewContext(rt);
  ASSERT_NE(ctx, nullptr);

  // 16 is the script's length in bytes.
  JSValue v = JS_Eval(ctx, "var x = 6; x * 7", 16, "main", JS_EVAL_TYPE_GLOBAL);
  int32_t result = 0;
  ASSERT_EQ(JS_ToInt32(ctx, &result, v), 0);
  EXPECT_EQ(result, 42);
  JS_FreeValue(ctx, v);

  int budget = 50;
  JS_SetInterruptHandler(rt, StopAfterBudget, &budget);
  const char* loop = "for (;;) {}";
  v = JS_Eval(ctx, loop, std::char_traits<char>::length(loop), "main", JS_EVAL_TYPE_GLOBAL);
  EXPECT_TRUE(JS_IsException(v));
  // The pending exception is taken and freed so it does not linger on the context for the next
  // evaluation.
  JS_FreeValue(ctx, JS_GetException(ctx));
  // The handler is removed because the budget is used up and would stop the next script at once.
  JS_SetInterruptHandler(rt, nullptr, nullptr);

  const char* bad = "function f() { throw new Error('boom'); }\nf();";
  v = JS_Eval(ctx, bad, std::char_traits<char>::length(bad), "main", JS_EVAL_TYPE_GLOBAL);
  ASSERT_TRUE(JS_IsException(v));
  JSValue exc = JS_GetException(ctx);
  JSValue msg = JS_GetPropertyStr(ctx, exc, "message");
  JSValue stack = JS_GetPropertyStr(ctx, exc, "stack");
  EXPECT_EQ(ToStdString(ctx, msg), "boom");
  std::string st = ToStdString(ctx, stack);
  // f is called on the script's second line, hence main:2.
  EXPECT_NE(st.find("at f (main)"), std::string::npos) << st;
  EXPECT_NE(st.find("(main:2)"), std::string::npos) << st;
  JS_FreeValue(ctx, msg);
  JS_FreeValue(ctx, stack);
  JS_FreeValue(ctx, exc);

  JS_FreeContext(ctx);
  JS_FreeRuntime(rt);
}

} // namespace
