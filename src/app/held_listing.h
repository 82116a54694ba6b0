// held_listing.h - a listing held back until it is done, for a standard
// output that one of the listed files might turn out to be.
//
// When standard output is a regular file and includes are listed, the file
// an "#include" names is only known once the listing has come that far;
// if it is the output file, the listing stops there ("input file is output
// file"), and nothing of the run may have gone into that file. So the
// listing is written here first: the first 64 KiB in memory, the rest to
// an unnamed scratch file in the directory for temporary files. When the
// listing ends, by its last line or by any other failure, what is held
// goes out unchanged, so the bytes of standard output are those of a run
// that writes straight to it; only the stop at the output file drops them.
//
// When the scratch file cannot be made or written, a warning says so, what
// is held goes out, and the rest of the listing goes straight to the
// output, as without holding. When it cannot be read back, what it held is
// lost: that is said on standard error and the run ends with exit code 8.
#pragma once

#include <cstddef>
#include <string>

#include "cli/file_io.h"
#include "text/failure.h"
#include "text/output.h"
#include "text/sys.h"

namespace kelvra {

class HeldListing final : public OutputSink {
public:
    HeldListing(const fileio::Ops& ops, const sys::Ops& system, Output& final, WarningSink& warnings)
        : ops_(ops), system_(system), final_(final), warnings_(warnings)
    {
    }
    HeldListing(const HeldListing&) = delete;
    HeldListing& operator=(const HeldListing&) = delete;
    ~HeldListing() override;

    long write(const char* data, std::size_t size, int* error) override;
    // Everything held, in order, to the final output; a refused write there
    // throws as it does for any write to it, and so does a scratch file that
    // cannot be read back (exit code 8, the reason on standard error). What
    // comes later goes straight there.
    void release();
    // Drops what is held: none of it is ever written.
    void drop();

    static constexpr std::size_t kInMemory = 1 << 16;

private:
    // The scratch file failed with error: say so, let go of what is held
    // and write straight to the output from now on.
    void goDirect(int error);
    void closeScratch();
    [[noreturn]] void unreadable(int error);

    const fileio::Ops& ops_;
    const sys::Ops& system_;
    Output& final_;
    WarningSink& warnings_;
    std::string memory_;
    fileio::Handle scratch_ = fileio::kNoHandle;
    std::size_t inScratch_ = 0;  // bytes written to the scratch file whole
    bool direct_ = false;
};

}  // namespace kelvra
