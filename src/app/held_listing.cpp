// held_listing.cpp - memory first, then the scratch file, then out.
#include "app/held_listing.h"

#include <cerrno>
#include <memory>
#include <string_view>

namespace kelvra {

// Text still held at this point is discarded, not printed; only release() sends it out.
HeldListing::~HeldListing()
{
    closeScratch();
}

void HeldListing::closeScratch()
{
    // Makes a second call harmless: the destructor also runs after release(), drop() or
    // unreadable() has closed the file.
    if (scratch_ == fileio::kNoHandle) return;
    int error = 0;
    ops_.close(scratch_, &error);  // unnamed: nothing is left behind either way
    scratch_ = fileio::kNoHandle;
    inScratch_ = 0;
}

long HeldListing::write(const char* data, std::size_t size, int* /*error*/)
{
    const std::string_view bytes(data, size);
    if (direct_) {
        final_.printText(bytes);
        return static_cast<long>(size);
    }
    // Text that exactly fills kInMemory still stays in memory; one byte more starts the scratch
    // file, which then takes the later writes too.
    if (scratch_ == fileio::kNoHandle && memory_.size() + size <= kInMemory) {
        memory_.append(bytes);
        return static_cast<long>(size);
    }
    int e = 0;
    if (scratch_ == fileio::kNoHandle) {
        scratch_ = ops_.createScratch(&e);
        if (scratch_ == fileio::kNoHandle) {
            // goDirect() must come before the new bytes are printed, because it sends out the
            // older text held so far.
            goDirect(e);
            final_.printText(bytes);
            return static_cast<long>(size);
        }
    }
    if (!memory_.empty()) {
        if (!ops_.write(scratch_, memory_.data(), memory_.size(), &e)) {
            goDirect(e);
            final_.printText(bytes);
            return static_cast<long>(size);
        }
        // Counted only after the write succeeded, so release() never reads back part of a failed
        // write; in that case memory_ still holds the text and is printed from there.
        inScratch_ += memory_.size();
        memory_.clear();
    }
    if (!ops_.write(scratch_, data, size, &e)) {
        goDirect(e);
        final_.printText(bytes);
        return static_cast<long>(size);
    }
    inScratch_ += size;
    return static_cast<long>(size);
}

void HeldListing::goDirect(int error)
{
    std::string text = "the listing's scratch file cannot be written (";
    text += fileio::errorText(error);
    text += "); the listing goes straight to standard output";
    warnings_.warn({}, text);
    release();
}

void HeldListing::unreadable(int error)
{
    std::string text = "kelvra: cannot read the listing's scratch file: ";
    text += fileio::errorText(error);
    text += '\n';
    system_.writeError(text.data(), text.size());
    closeScratch();
    memory_.clear();
    // This call must not return: release() would go on to use a zero or negative n as a byte
    // count.
    raiseWriteError(error);
}

void HeldListing::release()
{
    direct_ = true;
    if (scratch_ != fileio::kNoHandle) {
        int e = 0;
        if (!ops_.rewind(scratch_, &e)) unreadable(e);
        auto chunk = std::make_unique<char[]>(kInMemory);
        std::size_t left = inScratch_;
        while (left > 0) {
            long n = ops_.read(scratch_, chunk.get(), left < kInMemory ? left : kInMemory, &e);
            // A read of 0 bytes while some are left means the file is shorter than what was
            // counted, and as e then holds no error, EIO stands in.
            if (n <= 0) unreadable(n < 0 ? e : EIO);
            final_.printText(std::string_view(chunk.get(), static_cast<std::size_t>(n)));
            left -= static_cast<std::size_t>(n);
        }
        closeScratch();
    }
    // Prints a listing that never left memory, or one whose move to the scratch file failed;
    // otherwise memory_ is empty here.
    final_.printText(memory_);
    memory_.clear();
}

void HeldListing::drop()
{
    memory_.clear();
    closeScratch();
    direct_ = true;
}

}  // namespace kelvra
