// path_resolver_test.cpp - the lookup of a name in another letter case
// among a directory's names: the exact spelling first, then the least in
// byte order of the names with the same letters.
#include "text/path_resolver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvra {
namespace {

int listings = 0;  // how often the fake directory was read

// A directory of names in no particular order, as a system gives them;
// "gone" cannot be read.
bool listFake(const char* path, sys::Visitor visit, void* context)
{
    ++listings;
    if (std::string(path) == "gone") return false;
    static const char* const names[] = {"b", "ab.hdr", "A.HDR.bak", "Ab.hdr", "zz", "AB.HDR", "a.hdr", "\xC4.hdr",
                                        "ab"};
    for (const char* name : names) {
        if (visit(name, context)) break;
    }
    return true;
}

TEST(DirectoryCache, ExactSpellingThenLeastInByteOrder)
{
    sys::Ops ops = sys::platformOps();
    ops.listDirectory = listFake;
    DirectoryCache cache;
    listings = 0;
    struct Case {
        const char* name;
        const char* found;  // nullptr: none
    } const cases[] = {
        {"ab.hdr", "ab.hdr"},       // exact, though "AB.HDR" sorts first
        {"Ab.hdr", "Ab.hdr"},
        {"aB.HDR", "AB.HDR"},       // "AB.HDR" < "Ab.hdr" < "ab.hdr"
        {"A.hdr", "a.hdr"},
        {"a.hdr.BAK", "A.HDR.bak"},
        {"AB", "ab"},               // a name that begins another is its own
        {"a", nullptr},             // the start of names, not a name
        {"ab.hd", nullptr},
        {"B", "b"},
        {"ZZ", "zz"},
        {"\xE4.hdr", nullptr},      // only ASCII letters fold
        {"\xC4.HDR", "\xC4.hdr"},
        {"c", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const std::string* found = cache.match(ops, "dir", c.name);
        if (c.found == nullptr) {
            EXPECT_EQ(found, nullptr) << c.name << " found " << *found;
        } else {
            ASSERT_NE(found, nullptr) << c.name;
            EXPECT_EQ(*found, c.found) << c.name;
        }
    }
    EXPECT_EQ(listings, 1);  // the directory is read once
    // A listing made elsewhere and handed over answers the same, unread.
    DirectoryCache given;
    std::vector<std::string> names;
    EXPECT_TRUE(listNames(ops, "dir", names));
    EXPECT_EQ(listings, 2);
    given.adopt("dir", names, true);
    given.adopt("dir", {}, false);  // a directory with a listing keeps it
    EXPECT_TRUE(given.has("dir"));
    for (const Case& c : cases) {
        const std::string* found = given.match(ops, "dir", c.name);
        EXPECT_EQ(found == nullptr ? std::string("<none>") : *found, c.found == nullptr ? "<none>" : c.found) << c.name;
    }
    EXPECT_EQ(listings, 2);
    EXPECT_EQ(cache.match(ops, "gone", "b"), nullptr);
    EXPECT_EQ(cache.match(ops, "gone", "b"), nullptr);
    EXPECT_EQ(listings, 3);
}

}  // namespace
}  // namespace kelvra
