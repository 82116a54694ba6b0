// fuzz_line_reader.cpp - the line reader on arbitrary bytes.
//
// Input: two control bytes, then the file's bytes. The file is served from
// memory through a replaced sys::ops() table; the first control byte says
// how many bytes each read hands back (0: all that is asked for, else 1 to
// 255, so lines and line ends straddle refills); a second one below 16 makes
// the read after that many successful ones fail.
//
// Checked: no line is longer than 255 bytes or holds CR, LF or byte 0; the
// lines are exactly those of the reference model's reader (lines
// end at CR plus the LFs after it, or at an LF not after a CR; a full
// 255-byte line takes a CR or LF right after it as its end; a byte 0 ends
// the text of its line; the data ends at the first Ctrl-Z), so every byte
// before the first Ctrl-Z comes out in order apart from line ends and the
// bytes after a byte 0 in its line; readLine fails only for data that is
// empty from the start; the end flag is set right after the last line; a
// failed read ends the run with exit code 7 and gives the reader table
// back.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "support/reference_model.h"
#include "text/failure.h"
#include "text/line_reader.h"

namespace {

using kelvra::sys::Handle;

constexpr Handle kMemoryHandle = 7;
constexpr char kPath[] = "memory.txt";

struct MemoryFile {
    std::string_view data;
    std::size_t pos = 0;
    std::size_t chunk = 0;  // 0: as much as asked for
    int readsUntilFailure = -1;  // negative: no read fails
    bool failed = false;
    bool open = false;
};
MemoryFile file;

Handle memoryOpenRead(const char* path, int* error)
{
    if (std::string_view(path) != kPath || file.open) {
        *error = ENOENT;
        return kelvra::sys::kNoHandle;
    }
    file.open = true;
    file.pos = 0;
    return kMemoryHandle;
}

long memoryRead(Handle handle, char* buffer, std::size_t size, int* error)
{
    FUZZ_CHECK(handle == kMemoryHandle && file.open);
    if (file.readsUntilFailure == 0) {
        file.failed = true;
        *error = EIO;
        return -1;
    }
    if (file.readsUntilFailure > 0) --file.readsUntilFailure;
    std::size_t n = file.data.size() - file.pos;
    if (n > size) n = size;
    if (file.chunk != 0 && n > file.chunk) n = file.chunk;
    file.data.copy(buffer, n, file.pos);
    file.pos += n;
    return static_cast<long>(n);
}

bool memoryClose(Handle handle, int*)
{
    FUZZ_CHECK(handle == kMemoryHandle && file.open);
    file.open = false;
    return true;
}

kelvra::sys::FileId memoryIdentify(Handle)
{
    return {1, 1, true};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 2) return 0;
    file = MemoryFile{};
    file.data = std::string_view(reinterpret_cast<const char*>(bytes) + 2, size - 2);
    file.chunk = bytes[0];
    if (bytes[1] < 16) file.readsUntilFailure = bytes[1];

    kelvra::sys::Ops ops = kelvra::fuzz::quietOps(kelvra::sys::platformOps());
    ops.openRead = memoryOpenRead;
    ops.read = memoryRead;
    ops.close = memoryClose;
    ops.identify = memoryIdentify;
    kelvra::ReaderTable table(ops);

    const kelvra::reference::FileLines model = kelvra::reference::readLines(file.data);
    const std::vector<std::string>& expected = model.lines;
    std::size_t got = 0;
    try {
        kelvra::LineReader reader(table);
        FUZZ_CHECK(reader.open(kPath));
        FUZZ_CHECK(!reader.atEnd());
        kelvra::Str line;
        while (!reader.atEnd()) {
            if (!reader.readLine(line)) {
                FUZZ_CHECK(!model.ok && got == 0);
                FUZZ_CHECK(line.empty() && reader.atEnd());
                break;
            }
            std::string_view text = line.view();
            FUZZ_CHECK(text.size() <= 255);
            FUZZ_CHECK(text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos);
            FUZZ_CHECK(got < expected.size());
            FUZZ_CHECK(text == expected[got]);
            ++got;
            // The end flag comes with the last line, never a call later.
            FUZZ_CHECK(reader.atEnd() == (got == expected.size()));
        }
        FUZZ_CHECK(got == expected.size());
        FUZZ_CHECK(!reader.readLine(line) && line.empty());
        reader.close();
        FUZZ_CHECK(!file.open);
        FUZZ_CHECK(!reader.readLine(line) && line.empty());
        FUZZ_CHECK(!file.failed);
    } catch (const kelvra::Failure& failure) {
        FUZZ_CHECK(file.failed);
        FUZZ_CHECK(failure.exitCode == kelvra::kExitRuntimeError);
        FUZZ_CHECK(failure.number == 5);
        FUZZ_CHECK(!file.open);  // the reader closed its file while unwinding
    }
    FUZZ_CHECK(!file.open);
    return 0;
}
