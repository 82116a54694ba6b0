# embed_data.cmake - writes a C++ source holding the bytes of the bundled
# word sets and block table, so the program has them without any file.
#
#   cmake -DOUTPUT=file.cpp -DCOMMANDS=... -DFUNCTIONS=... -DBLOCKS=... -P embed_data.cmake
#
# Run by the build whenever one of the files changes; it runs on the build
# machine, so a cross build embeds the same bytes.
#
# The block table is also written out already read, as the rows
# BlockTable::build takes, so a run that uses the bundled table parses no
# TOML. Only the plain form of TOML the bundled file is written in is read
# here: a top-level `close-any = [...]` before them, [[block]] tables of
# `kind = "..."` and arrays of basic strings without escapes, and comments;
# anything else stops the build. The close-any words are an entry of their
# own after the blocks, as BlockTable::parse makes them. The rows
# come in the order toml++ gives them (keys sorted within a block), and a
# test checks they make the same table as the bytes read with toml++.
#
# The word sets are made from their bytes by the compiler
# (wordsets/plain_word_sets.h), so a run that uses them fills no table.
cmake_minimum_required(VERSION 3.25)

function(bytes_of path out)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," hex "${hex}")
  # Twenty bytes a line (the expression has no counted repeat).
  string(REPEAT "'[^']+'," 20 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# The rows of the block table: sets blocks_kinds and blocks_rows.
function(block_rows path)
  file(READ "${path}" text)
  string(REPLACE "\r" "" text "${text}")
  # A list splits at ';' but not inside brackets: both are kept apart first.
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "[" "@LB@" text "${text}")
  string(REPLACE "]" "@RB@" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(flat "")
  foreach(line IN LISTS lines)
    # A comment runs from a '#' outside a string to the end of the line.
    string(REGEX REPLACE "^(([^\"#]|\"[^\"]*\")*)#.*$" "\\1" line "${line}")
    string(APPEND flat " ${line}")
  endforeach()
  string(REPLACE "@LB@" "[" flat "${flat}")
  string(REPLACE "@RB@" "]" flat "${flat}")
  set(kinds "")
  set(rows "")
  set(entry -1)
  set(seen "")
  set(close_any "")
  while(TRUE)
    string(REGEX REPLACE "^[ \t]+" "" flat "${flat}")
    if(flat STREQUAL "")
      break()
    endif()
    if(flat MATCHES "^\\[\\[block\\]\\](.*)$")
      set(flat "${CMAKE_MATCH_1}")
      if(entry GREATER_EQUAL 0)
        block_flush()
      endif()
      math(EXPR entry "${entry} + 1")
      set(kind Block)
      set(seen "")
      foreach(k close members middle open)
        set(arr_${k} "")
      endforeach()
      continue()
    endif()
    if(entry LESS 0 AND flat MATCHES "^close-any[ \t]*=[ \t]*\\[(([ \t]*\"[^\"\\\\]*\"[ \t]*,)*[ \t]*(\"[^\"\\\\]*\")?[ \t]*)\\](.*)$")
      set(items "${CMAKE_MATCH_1}")
      set(flat "${CMAKE_MATCH_4}")
      string(REGEX MATCHALL "\"[^\"]*\"" close_any "${items}")
      continue()
    endif()
    if(entry LESS 0 OR NOT flat MATCHES "^([a-z]+)[ \t]*=[ \t]*(.*)$")
      message(FATAL_ERROR "${path}: not in the form read at build time, at: ${flat}")
    endif()
    set(key "${CMAKE_MATCH_1}")
    set(flat "${CMAKE_MATCH_2}")
    if(key IN_LIST seen)
      message(FATAL_ERROR "${path}: key '${key}' twice in a block")
    endif()
    list(APPEND seen "${key}")
    if(key STREQUAL "kind")
      if(NOT flat MATCHES "^\"(block|case|routine|class)\"(.*)$")
        message(FATAL_ERROR "${path}: kind not in the form read at build time, at: ${flat}")
      endif()
      string(SUBSTRING "${CMAKE_MATCH_1}" 0 1 first)
      string(TOUPPER "${first}" first)
      string(SUBSTRING "${CMAKE_MATCH_1}" 1 -1 others)
      set(kind "${first}${others}")
      set(flat "${CMAKE_MATCH_2}")
      continue()
    endif()
    if(NOT key MATCHES "^(close|members|middle|open)$" OR NOT flat MATCHES "^\\[(([ \t]*\"[^\"\\\\]*\"[ \t]*,)*[ \t]*(\"[^\"\\\\]*\")?[ \t]*)\\](.*)$")
      message(FATAL_ERROR "${path}: key '${key}' not in the form read at build time, at: ${flat}")
    endif()
    set(items "${CMAKE_MATCH_1}")
    set(flat "${CMAKE_MATCH_4}")
    string(REGEX MATCHALL "\"[^\"]*\"" words "${items}")
    set(arr_${key} "${words}")
  endwhile()
  if(entry LESS 0)
    message(FATAL_ERROR "${path}: no [[block]] entries")
  endif()
  block_flush()
  if(close_any)
    math(EXPR entry "${entry} + 1")
    string(APPEND kinds "    syntax::BlockKind::Block,\n")
    foreach(w IN LISTS close_any)
      string(APPEND rows "    {${entry}, syntax::Role::CloseAny, ${w}},\n")
    endforeach()
  endif()
  set(blocks_kinds "${kinds}" PARENT_SCOPE)
  set(blocks_rows "${rows}" PARENT_SCOPE)
endfunction()

# Ends the entry being read: its kind and its phrases, keys in sorted order.
macro(block_flush)
  string(APPEND kinds "    syntax::BlockKind::${kind},\n")
  foreach(k close members middle open)
    if(k STREQUAL "close")
      set(role Close)
    elseif(k STREQUAL "members")
      set(role Member)
    elseif(k STREQUAL "middle")
      set(role Middle)
    else()
      set(role Open)
    endif()
    foreach(w IN LISTS arr_${k})
      string(APPEND rows "    {${entry}, syntax::Role::${role}, ${w}},\n")
    endforeach()
  endforeach()
endmacro()

bytes_of("${COMMANDS}" commands)
bytes_of("${FUNCTIONS}" functions)
bytes_of("${BLOCKS}" blocks)
block_rows("${BLOCKS}")
set(text "// Written by cmake/embed_data.cmake from data/: do not edit.
#include \"cli/bundled_data.h\"

#include \"wordsets/plain_word_sets.h\"

namespace kelvra::cli {

namespace {
constexpr char kCommands[] = {
    ${commands}};
constexpr char kFunctions[] = {
    ${functions}};
constexpr char kBlocks[] = {
    ${blocks}};
constexpr syntax::BlockKind kBlockKinds[] = {
${blocks_kinds}};
constexpr syntax::PhraseRow kBlockRows[] = {
${blocks_rows}};
// The word sets already made, as the loader makes them of those bytes.
constexpr CommandSet kCommandSet = plainCommandSet({kCommands, sizeof kCommands});
constexpr FunctionSet kFunctionSet = plainFunctionSet({kFunctions, sizeof kFunctions});
}  // namespace

std::string_view bundledCommandWords() { return {kCommands, sizeof kCommands}; }
std::string_view bundledFunctionNames() { return {kFunctions, sizeof kFunctions}; }
std::string_view bundledBlockTable() { return {kBlocks, sizeof kBlocks}; }
std::span<const syntax::BlockKind> bundledBlockKinds() { return kBlockKinds; }
std::span<const syntax::PhraseRow> bundledBlockRows() { return kBlockRows; }
const CommandSet& bundledCommandSet() { return kCommandSet; }
const FunctionSet& bundledFunctionSet() { return kFunctionSet; }

}  // namespace kelvra::cli
")
# Written only when it changes, so nothing is rebuilt for nothing.
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
