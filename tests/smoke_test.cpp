#include "function.h"
#include <gtest/gtest.h>
TEST(Smoke, Intoasc) { char s[12]; intoasc(63, s); EXPECT_STREQ(s, "63"); }
