// indenter.h - the current indentation and the tab command of the line
// being formatted. One Indenter serves the whole run, included files too.
#pragma once

#include <cstdint>

#include "text/str.h"

namespace kelvra {

class Indenter {
public:
    void setPending(std::uint16_t tabCommand) { pending_ = tabCommand; }
    // Puts the indentation in front of line as the pending tab command
    // asks, moves the indentation for the lines after it, and clears the
    // pending command. A line that would reach 255 characters is run-time
    // error 303.
    void apply(Str& line, std::uint16_t tabSize);
    // The indentation apply would put in front of the line now.
    [[nodiscard]] std::uint16_t lineIndentation(std::uint16_t tabSize) const;

    [[nodiscard]] std::uint16_t indentation() const { return indentation_; }
    [[nodiscard]] std::uint16_t pending() const { return pending_; }

private:
    std::uint16_t indentation_ = 0;
    std::uint16_t pending_ = 0;
};

}  // namespace kelvra
