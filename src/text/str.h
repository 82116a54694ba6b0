// str.h - the program's string value: 0 to 255 bytes held inline.
//
// Every line, word and name the lister handles fits one of these, so no
// string operation allocates. A Str never holds byte 0; the line reader
// ends a line's text there. Positions in the string operations are
// 1-based, but the accessors here are plain 0-based C++ indexing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kelvra {

class Str {
public:
    static constexpr std::size_t kCapacity = 255;

    Str() = default;
    // Callers pass texts of at most kCapacity bytes; longer input is cut.
    Str(std::string_view text) { assign(text); }  // NOLINT(google-explicit-constructor)
    Str(const char* text) : Str(std::string_view(text)) {}  // NOLINT(google-explicit-constructor)

    Str(const Str& other) { assign(other.view()); }
    Str& operator=(const Str& other)
    {
        if (this != &other) assign(other.view());
        return *this;
    }

    void assign(std::string_view text)
    {
        len_ = text.size() > kCapacity ? kCapacity : text.size();
        if (len_ != 0) std::memmove(data_, text.data(), len_);
    }

    [[nodiscard]] std::size_t size() const { return len_; }
    [[nodiscard]] bool empty() const { return len_ == 0; }
    [[nodiscard]] const char* data() const { return data_; }
    [[nodiscard]] char* data() { return data_; }
    [[nodiscard]] std::string_view view() const { return {data_, len_}; }
    operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)

    char operator[](std::size_t i) const { return data_[i]; }
    char& operator[](std::size_t i) { return data_[i]; }

    void clear() { len_ = 0; }
    // Sets the length after the bytes were written through data().
    void resize(std::size_t n) { len_ = n > kCapacity ? kCapacity : n; }
    // Appends what fits; returns false when the text did not fit whole.
    bool append(std::string_view text)
    {
        std::size_t room = kCapacity - len_;
        std::size_t n = text.size() < room ? text.size() : room;
        if (n != 0) std::memmove(data_ + len_, text.data(), n);
        len_ += n;
        return n == text.size();
    }
    bool push(char c)
    {
        if (len_ == kCapacity) return false;
        data_[len_++] = c;
        return true;
    }

    friend bool operator==(const Str& a, const Str& b) { return a.view() == b.view(); }
    friend bool operator==(const Str& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const Str& a, const char* b) { return a.view() == std::string_view(b); }

private:
    std::size_t len_ = 0;
    char data_[kCapacity + 1];
};

}  // namespace kelvra
