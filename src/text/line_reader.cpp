// line_reader.cpp - the buffered reader of text lines and the table of
// open readers.
//
// The system is asked for large blocks, but the bytes are handed out one
// at a time exactly as a reader with a small buffer would: the block size
// changes how often the system is called, never which lines come out.
#include "text/line_reader.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "text/byte_scan.h"
#include "text/failure.h"
#include "text/path_resolver.h"

namespace kelvra {

namespace {

constexpr std::size_t kBlockSize = 1 << 16;
constexpr int kMaxLine = 255;

// The path as given, or else its case-insensitive match, through one of the
// system's calls: open returns kNoHandle or a handle.
template <typename Attempt>
auto attemptTextFile(ReaderTable& readers, std::string_view path, Attempt attempt,
                     decltype(attempt("")) failure)
{
    char exact[Str::kCapacity + 1];
    if (path.size() > Str::kCapacity || path.find('\0') != std::string_view::npos) return failure;
    std::memcpy(exact, path.data(), path.size());
    exact[path.size()] = '\0';
    auto result = attempt(exact);
    if (result != failure) return result;
    char resolved[Str::kCapacity + 1];
    if (!resolveCaseInsensitive(readers.ops(), readers.directories(), exact, resolved, sizeof resolved)) {
        return failure;
    }
    if (std::strcmp(resolved, exact) == 0) return failure;
    return attempt(resolved);
}

}  // namespace

int ReaderTable::take(LineReader* reader)
{
    for (int i = 0; i < kMaxOpenReaders; ++i) {
        if (owner_[i] == nullptr) {
            if (!buffers_[i]) buffers_[i].reset(new char[kBlockSize]);
            owner_[i] = reader;
            return i;
        }
    }
    return -1;
}

sys::Handle openTextFile(ReaderTable& readers, std::string_view path, int* error, bool include)
{
    // The reason of the name as given, unless a case-insensitive match
    // exists and fails for a reason of its own.
    *error = ENOENT;
    bool first = true;
    return attemptTextFile(
        readers, path,
        [&](const char* p) {
            int e = 0;
            sys::Handle h = include ? readers.ops().openInclude(p, &e) : readers.ops().openRead(p, &e);
            if (h == sys::kNoHandle && (first || e != ENOENT)) *error = e;
            first = false;
            return h;
        },
        sys::kNoHandle);
}

bool canOpenTextFile(ReaderTable& readers, std::string_view path)
{
    const sys::Ops& ops = readers.ops();
    return attemptTextFile(readers, path, [&ops](const char* p) { return ops.canOpenRead(p); }, false);
}

LineReader::~LineReader()
{
    int ignored = 0;
    release(&ignored);  // the program is ending, or the owner is done: quietly
}

bool LineReader::release(int* error)
{
    if (state_ != State::Open) return true;
    bool ok = table_.ops().close(handle_, error);
    table_.give(slot_);
    handle_ = sys::kNoHandle;
    slot_ = -1;
    buffer_ = nullptr;
    state_ = State::Closed;
    return ok;
}

bool LineReader::open(std::string_view path, bool include)
{
    int ignored = 0;
    release(&ignored);
    slot_ = table_.take(this);
    if (slot_ < 0) raiseRuntimeError(kErrorTooManyFiles, cause::kTooManyFiles);
    pos_ = valid_ = 0;
    atEnd_ = false;
    dataEnded_ = false;
    handle_ = openTextFile(table_, path, &openError_, include);
    if (handle_ == sys::kNoHandle) {
        table_.give(slot_);
        slot_ = -1;
        state_ = State::NotOpened;
        return false;
    }
    buffer_ = table_.buffers_[slot_].get();
    state_ = State::Open;
    return true;
}

bool LineReader::atEnd()
{
    if (state_ == State::NotOpened) raiseRuntimeError(kErrorFileNotOpen, "a file that was never opened was read");
    return atEnd_;
}

int LineReader::peekSlow()
{
    if (!dataEnded_ && pos_ == valid_) {
        int error = 0;
        long n = table_.ops().read(handle_, buffer_, kBlockSize, &error);
        if (n < 0) raiseRuntimeError(static_cast<std::uint16_t>(error), "read: " + sys::errorText(error));
        pos_ = 0;
        valid_ = static_cast<std::size_t>(n);
        if (n == 0) dataEnded_ = true;
    }
    if (!dataEnded_ && buffer_[pos_] == kCtrlZ) dataEnded_ = true;
    if (dataEnded_) {
        atEnd_ = true;
        return -1;
    }
    return static_cast<unsigned char>(buffer_[pos_]);
}

void LineReader::consumeLineEnd(int c)
{
    if (c == '\r') {
        ++pos_;
        while (peek() == '\n') ++pos_;
    } else if (c == '\n') {
        ++pos_;
        peek();  // sets the end flag when the data ends right here
    }
}

bool LineReader::readLine(Str& out)
{
    out.clear();
    if (state_ == State::NotOpened) raiseRuntimeError(kErrorFileNotOpen, "a file that was never opened was read");
    if (state_ != State::Open || atEnd_) return false;

    int c = peek();
    if (c < 0) return false;
    std::size_t budget = kMaxLine;
    bool textEnded = false;  // a byte 0 was seen: the rest is consumed, not kept
    lineHeldZero_ = false;
    for (;;) {
        // c is the byte at the read position, not yet consumed.
        if (c == '\r' || c == '\n') {
            consumeLineEnd(c);
            return true;
        }
        if (c == 0) {
            textEnded = true;
            lineHeldZero_ = true;
            ++pos_;
            --budget;
        } else {
            // A run of ordinary bytes, taken at once.
            std::size_t avail = valid_ - pos_ < budget ? valid_ - pos_ : budget;
            // The run ends at CR, LF, byte 0 or Ctrl-Z.
            std::size_t k = 1 + runWithout(buffer_ + pos_ + 1, avail - 1, '\r', '\n', 0, kCtrlZ);
            if (!textEnded) out.append(std::string_view(buffer_ + pos_, k));
            pos_ += k;
            budget -= k;
        }
        if (budget == 0) {
            // A full line: a line end right after it belongs to it.
            consumeLineEnd(peek());
            return true;
        }
        c = peek();
        if (c < 0) return true;
    }
}

void LineReader::close()
{
    int error = 0;
    if (!release(&error)) raiseRuntimeError(static_cast<std::uint16_t>(error), "close: " + sys::errorText(error));
}

sys::FileId LineReader::identity() const
{
    if (state_ != State::Open) return {};
    return table_.ops().identify(handle_);
}

}  // namespace kelvra
