// held_listing_test.cpp - the listing held back until it is done: the same
// bytes in the same order whether they stayed in memory, went through the
// scratch file or, when that failed, straight out; nothing after a drop.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "app/held_listing.h"
#include "support/fake_sys.h"

namespace kelvra {
namespace {

class SaidWarnings final : public WarningSink {
public:
    void warn(std::string_view context, std::string_view text) override
    {
        said.append(context);
        said += '|';
        said.append(text);
        said += '\n';
    }
    std::string said;
};

std::string errors;
void captureError(const char* data, std::size_t size)
{
    errors.append(data, size);
}

// Failures of the scratch file: none, at its making, after some bytes
// written, at reading it back.
fileio::Handle noScratch(int* error)
{
    *error = ENOENT;
    return fileio::kNoHandle;
}
std::size_t writesLeft = 0;
bool writeSome(fileio::Handle handle, const char* data, std::size_t size, int* error)
{
    if (writesLeft == 0) {
        // Half of it lands, as a full disk takes what fits.
        fileio::platformOps().write(handle, data, size / 2, error);
        *error = ENOSPC;
        return false;
    }
    --writesLeft;
    return fileio::platformOps().write(handle, data, size, error);
}
long readFails(fileio::Handle, char*, std::size_t, int* error)
{
    *error = EIO;
    return -1;
}

// 300 KiB of numbered lines: more than memory holds.
std::string listingText()
{
    std::string text;
    for (int i = 0; text.size() < 300 * 1024; ++i) text += "\r\nline " + std::to_string(i);
    return text;
}

struct Held {
    explicit Held(const fileio::Ops& ops) : held(ops, system, final.out, warnings)
    {
        system.writeError = captureError;
    }
    // The text through an Output over the held listing, in pieces.
    void write(const std::string& text)
    {
        Output out(held);
        for (std::size_t i = 0; i < text.size(); i += 1000) out.printText(std::string_view(text).substr(i, 1000));
        ASSERT_TRUE(out.flush());
    }
    sys::Ops system = sys::platformOps();
    test::CapturedOutput final;
    SaidWarnings warnings;
    HeldListing held;
};

TEST(HeldListing, SameBytesInMemoryThroughTheScratchFileOrStraightOut)
{
    const std::string text = listingText();
    const std::string warning =
        "|the listing's scratch file cannot be written (No such file or directory); the listing goes straight to "
        "standard output\n";
    const std::string full =
        "|the listing's scratch file cannot be written (No space left on device); the listing goes straight to "
        "standard output\n";
    const struct {
        const char* what;
        std::string text;
        bool scratchFails;
        std::size_t goodWrites;  // to the scratch file, before one fails; -1: none fails
        std::string warning;
    } cases[] = {
        {"in memory", text.substr(0, 1000), false, static_cast<std::size_t>(-1), ""},
        {"through the scratch file", text, false, static_cast<std::size_t>(-1), ""},
        {"no scratch file", text, true, 0, warning},
        {"the first write fails", text, false, 0, full},
        {"a later write fails", text, false, 2, full},
    };
    for (const auto& c : cases) {
        fileio::Ops ops = fileio::platformOps();
        if (c.scratchFails) ops.createScratch = noScratch;
        if (c.goodWrites != static_cast<std::size_t>(-1)) {
            ops.write = writeSome;
            writesLeft = c.goodWrites;
        }
        Held h(ops);
        h.write(c.text);
        // Held until released, unless the scratch file failed.
        EXPECT_EQ(h.final.text().empty(), c.warning.empty()) << c.what;
        h.held.release();
        EXPECT_TRUE(h.final.text() == c.text) << c.what << ": " << h.final.text().size() << " bytes";
        EXPECT_EQ(h.warnings.said, c.warning) << c.what;
        if (!c.warning.empty()) continue;
        h.write("\r\nmore");  // after the release, straight out
        EXPECT_TRUE(h.final.text() == c.text + "\r\nmore") << c.what;
    }
}

TEST(HeldListing, DroppedIsNeverWritten)
{
    Held h(fileio::platformOps());
    h.write(listingText());
    h.held.drop();
    EXPECT_TRUE(h.final.text().empty());
}

TEST(HeldListing, UnreadableScratchFileIsCode8WithItsReason)
{
    fileio::Ops ops = fileio::platformOps();
    ops.read = readFails;
    Held h(ops);
    h.write(listingText());
    errors.clear();
    try {
        h.held.release();
        ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.exitCode, kExitWriteError);
    }
    EXPECT_EQ(errors, "kelvra: cannot read the listing's scratch file: " + fileio::errorText(EIO) + "\n");
}

}  // namespace
}  // namespace kelvra
