// getEnv: the first matching entry, the name upper-cased, exact comparison.
#include <gtest/gtest.h>

#include "support/fake_sys.h"
#include "text/environment.h"

namespace kelvra {
namespace {

TEST(Environment, FirstEntryOfTheUpperCaseName)
{
    test::FakeEnvironment env({"PATH=/bin", "TALIM.HDRX=no", "TALIM=no", "TALIM.HDR=first\\",
                               "TALIM.HDR=second\\", "talim.hdr=lower"});
    EXPECT_EQ(getEnv("TALIM.HDR"), "first\\");
    EXPECT_EQ(getEnv("talim.hdr"), "first\\");
    EXPECT_EQ(getEnv("  talim.hdr rest"), "first\\");
    EXPECT_EQ(getEnv("TALIM.HDR=x"), "first\\");
    EXPECT_EQ(getEnv("TALIM"), "no");
    EXPECT_EQ(getEnv("MISSING"), "");
    EXPECT_EQ(getEnv(""), "");
    EXPECT_EQ(getEnv("   "), "");
}

TEST(Environment, LowerCaseStoredNamesNeverMatch)
{
    test::FakeEnvironment env({"talim.hdr=lower", "Path=x"});
    EXPECT_EQ(getEnv("talim.hdr"), "");
    EXPECT_EQ(getEnv("Path"), "");
}

}  // namespace
}  // namespace kelvra
