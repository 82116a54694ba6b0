// command_tail.cpp - building the tail from either form of command line.
#include "app/command_tail.h"

#include "text/string_ops.h"

namespace kelvra {

CommandArgs argsFromList(int count, const char* const* args)
{
    CommandArgs out;
    out.count = count;
    for (int i = 0; i < count; ++i) {
        out.tail = concat(concat(out.tail, " "), args[i]);
        if (i == 0) {
            out.firstArg = Str(std::string_view(args[i]));
        } else {
            out.restArgs = concat(concat(out.restArgs, i > 1 ? " " : ""), args[i]);
        }
    }
    return out;
}

CommandArgs argsFromRawTail(std::string_view tail)
{
    CommandArgs out;
    out.tail = concat(tail, "");
    if (isBlank(out.tail)) return out;
    out.count = 1;
    // A first argument in double quotes may hold spaces, as paths on such
    // systems often do; otherwise it is the first field.
    std::string_view t = out.tail;
    std::size_t close = t.size() > 2 && t[0] == ' ' && t[1] == '"' ? t.find('"', 2)
                                                                 : std::string_view::npos;
    if (close != std::string_view::npos) {
        out.firstArg.assign(t.substr(2, close - 2));
        out.restArgs = substr(t, static_cast<int>(close) + 3, static_cast<int>(Str::kCapacity));
        return out;
    }
    out.firstArg = fieldAt(out.tail, " ", 2);
    out.restArgs = substr(out.tail, static_cast<int>(out.firstArg.size()) + 3,
                          static_cast<int>(Str::kCapacity));
    return out;
}

}  // namespace kelvra
