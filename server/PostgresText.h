// How the PostgreSQL store writes bytes and lists as text for its
// statements' parameters, and reads bytes back.
#pragma once

#include <cstddef>
#include <string>

namespace server {

inline std::string hex(const std::string& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

// A text array literal of plain words: numbers or hexadecimal.
class ArrayText {
public:
    void add(const std::string& word)
    {
        text_ += text_.empty() ? '{' : ',';
        text_ += word;
    }
    std::string done() const { return text_.empty() ? "{}" : text_ + "}"; }

private:
    std::string text_;
};

inline std::string unhex(const char* text, std::size_t length)
{
    std::string bytes;
    bytes.reserve(length / 2);
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (std::size_t i = 0; i + 1 < length; i += 2)
        bytes += static_cast<char>(digit(text[i]) << 4 | digit(text[i + 1]));
    return bytes;
}

} // namespace server
