// Text laid out in lines of a bounded width, for the system's message boxes,
// which show every line as it comes, however wide.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// `text` with its lines broken so that none is wider than `columns`
// characters (UTF-8 code points): at spaces where it can, else a long word
// (a path, a link) after a "/" or "-", else anywhere. Line breaks already in
// the text stay; the spaces at a new break go.
std::string wrapText(std::string_view text, std::size_t columns);

} // namespace engine
