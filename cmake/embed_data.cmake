# embed_data.cmake - writes a C++ source holding the bytes of the bundled
# word sets and block table, so the program has them without any file.
#
#   cmake -DOUTPUT=file.cpp -DCOMMANDS=... -DFUNCTIONS=... -DBLOCKS=... -P embed_data.cmake
#
# Run by the build whenever one of the files changes; it runs on the build
# machine, so a cross build embeds the same bytes.
function(bytes_of path out)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," hex "${hex}")
  # Twenty bytes a line (the expression has no counted repeat).
  string(REPEAT "'[^']+'," 20 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

bytes_of("${COMMANDS}" commands)
bytes_of("${FUNCTIONS}" functions)
bytes_of("${BLOCKS}" blocks)
set(text "// Written by cmake/embed_data.cmake from data/: do not edit.
#include \"cli/bundled_data.h\"

namespace kelvra::cli {

namespace {
constexpr char kCommands[] = {
    ${commands}};
constexpr char kFunctions[] = {
    ${functions}};
constexpr char kBlocks[] = {
    ${blocks}};
}  // namespace

std::string_view bundledCommandWords() { return {kCommands, sizeof kCommands}; }
std::string_view bundledFunctionNames() { return {kFunctions, sizeof kFunctions}; }
std::string_view bundledBlockTable() { return {kBlocks, sizeof kBlocks}; }

}  // namespace kelvra::cli
")
# Written only when it changes, so nothing is rebuilt for nothing.
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
