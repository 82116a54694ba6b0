// getEnv: the first matching entry, the name upper-cased, exact comparison.
#include <gtest/gtest.h>

#include "support/fake_sys.h"
#include "text/environment.h"

namespace kelvra {
namespace {

// Looks names up in a made-up environment and checks that getEnv upper-cases the name asked for,
// but not the stored ones, and returns the first match or an empty string.
TEST(Environment, FirstEntryOfTheUpperCaseName)
{
    // TALIM.HDRX and TALIM stand before the wanted entry, so a comparison by prefix would return
    // "no".
    test::FakeEnvironment env({"PATH=/bin", "TALIM.HDRX=no", "TALIM=no", "TALIM.HDR=first\\",
                               "TALIM.HDR=second\\", "talim.hdr=lower"});
    EXPECT_EQ(getEnv(env.ops(), "TALIM.HDR"), "first\\");
    EXPECT_EQ(getEnv(env.ops(), "talim.hdr"), "first\\");
    // Leading blanks are skipped and the name ends at the next blank or, below, at "=".
    EXPECT_EQ(getEnv(env.ops(), "  talim.hdr rest"), "first\\");
    EXPECT_EQ(getEnv(env.ops(), "TALIM.HDR=x"), "first\\");
    EXPECT_EQ(getEnv(env.ops(), "TALIM"), "no");
    EXPECT_EQ(getEnv(env.ops(), "MISSING"), "");
    EXPECT_EQ(getEnv(env.ops(), ""), "");
    EXPECT_EQ(getEnv(env.ops(), "   "), "");
}

TEST(Environment, LowerCaseStoredNamesNeverMatch)
{
    test::FakeEnvironment env({"talim.hdr=lower", "Path=x"});
    EXPECT_EQ(getEnv(env.ops(), "talim.hdr"), "");
    EXPECT_EQ(getEnv(env.ops(), "Path"), "");
}

}  // namespace
}  // namespace kelvra
