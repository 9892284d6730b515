// UTF-8 checks for text from outside (files, replies): what is kept and
// written back is always valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// No overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view text);
// The text with U+FFFD in place of every byte that is not part of a valid
// sequence.
std::string withValidUtf8(std::string_view text);

} // namespace engine
