// line_reader.h - one text file read line by line.
//
// Lines end at CR (and the LFs right after it are part of that line end),
// or at an LF that does not follow a CR, so files with CR LF, CR-only and
// LF-only line ends all read as their lines. A line holds at most 255
// bytes; a longer one is handed out in 255-byte pieces. A Ctrl-Z byte ends
// the data. A byte 0 ends the text of its line, though the rest of that
// line is still consumed.
//
// At most 100 readers are open at once (run-time error 263 beyond that);
// asking a reader that was never opened for a line is run-time error 304;
// a read or close the system refuses is a run-time error carrying the
// system's error number.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "text/path_resolver.h"
#include "text/str.h"
#include "text/sys.h"

namespace kelvra {

inline constexpr int kMaxOpenReaders = 100;
// The byte that ends the data of a text file, as on the systems the
// programs were written on.
inline constexpr char kCtrlZ = 26;

class LineReader;

// The readers of one run: at most 100 open at once, each with its block
// buffer, the system-call table they use and the directory listings of
// their case-insensitive lookups. A buffer is made when its slot is first
// taken and kept for the run.
class ReaderTable {
public:
    explicit ReaderTable(const sys::Ops& ops) : ops_(ops) {}
    ReaderTable(const ReaderTable&) = delete;
    ReaderTable& operator=(const ReaderTable&) = delete;

    [[nodiscard]] const sys::Ops& ops() const { return ops_; }
    DirectoryCache& directories() { return directories_; }

private:
    friend class LineReader;
    // The free slot now owned by reader, with its buffer; -1 when all are taken.
    int take(LineReader* reader);
    void give(int slot) { owner_[slot] = nullptr; }

    const sys::Ops& ops_;
    DirectoryCache directories_;
    LineReader* owner_[kMaxOpenReaders] = {};
    std::unique_ptr<char[]> buffers_[kMaxOpenReaders];
};

class LineReader {
public:
    explicit LineReader(ReaderTable& table) : table_(table) {}
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Opens the file for reading: the path as given, or else the path whose
    // components match it apart from ASCII letter case. Directories never
    // open. On failure openError() tells the system's reason. A file to be
    // listed in place of an include opens only as Ops::openInclude allows.
    bool open(std::string_view path, bool include = false);
    [[nodiscard]] int openError() const { return openError_; }
    // Whether the last line read held a byte 0 (its text ends there).
    [[nodiscard]] bool lineHeldZero() const { return lineHeldZero_; }
    [[nodiscard]] bool atEnd();
    // The next line into out; false with an empty out when the data has ended.
    bool readLine(Str& out);
    void close();
    // Identity of the open file, for telling whether two readers share one.
    [[nodiscard]] sys::FileId identity() const;

private:
    enum class State { NotOpened, Open, Closed };

    // The next byte without consuming it, or -1 at the end of the data
    // (which sets the end flag).
    int peek()
    {
        if (pos_ < valid_ && buffer_[pos_] != kCtrlZ) return static_cast<unsigned char>(buffer_[pos_]);
        return peekSlow();
    }
    int peekSlow();
    // Consumes the line end whose first byte c is at the read position, if c
    // is one: a CR with the LFs right after it, or an LF.
    void consumeLineEnd(int c);
    // Closes the file and gives back its table entry; false, with the
    // system's error number, when the close failed.
    bool release(int* error);

    ReaderTable& table_;
    State state_ = State::NotOpened;
    bool atEnd_ = false;
    bool lineHeldZero_ = false;
    int openError_ = 0;
    bool dataEnded_ = false;  // physical end or Ctrl-Z seen: nothing more is read
    sys::Handle handle_ = sys::kNoHandle;
    int slot_ = -1;
    char* buffer_ = nullptr;
    std::size_t pos_ = 0;
    std::size_t valid_ = 0;
};

// Opens a regular file by the rules of LineReader::open; kNoHandle, with
// *error set, if none.
sys::Handle openTextFile(ReaderTable& readers, std::string_view path, int* error, bool include = false);
// Whether openTextFile would open the path, found without opening it.
bool canOpenTextFile(ReaderTable& readers, std::string_view path);

}  // namespace kelvra
