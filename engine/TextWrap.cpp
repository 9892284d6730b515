#include "engine/TextWrap.h"

#include <cassert>
#include <vector>

namespace engine {

namespace {

std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    for (char byte : text)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

// The byte offset just past the first `characters` characters of `text`.
std::size_t byteOffsetOf(std::string_view text, std::size_t characters)
{
    std::size_t offset = 0;
    for (std::size_t seen = 0; offset < text.size(); ++offset) {
        if ((static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80 && seen++ == characters)
            break;
    }
    return offset;
}

// A word wider than a line, cut into pieces of at most `columns`
// characters, each ending after a "/" or "-" when one of those lies in it.
std::vector<std::string_view> cutWord(std::string_view word, std::size_t columns)
{
    std::vector<std::string_view> pieces;
    while (characterCount(word) > columns) {
        std::size_t limit = byteOffsetOf(word, columns);
        std::size_t cut = word.substr(0, limit).find_last_of("/-");
        cut = cut == std::string_view::npos || cut == 0 ? limit : cut + 1;
        pieces.push_back(word.substr(0, cut));
        word.remove_prefix(cut);
    }
    if (!word.empty())
        pieces.push_back(word);
    return pieces;
}

void wrapLine(std::string_view line, std::size_t columns, std::string& out)
{
    std::size_t width = 0;
    bool lineHasText = false;
    while (!line.empty()) {
        std::size_t space = line.find(' ');
        std::string_view word = line.substr(0, space);
        line = space == std::string_view::npos ? std::string_view {} : line.substr(space + 1);
        if (word.empty())
            continue;
        for (std::string_view piece : cutWord(word, columns)) {
            std::size_t pieceWidth = characterCount(piece);
            if (lineHasText && width + 1 + pieceWidth > columns) {
                out += '\n';
                width = 0;
                lineHasText = false;
            }
            // The pieces of one word follow each other without a space.
            if (lineHasText && piece.data() == word.data()) {
                out += ' ';
                ++width;
            }
            out += piece;
            width += pieceWidth;
            lineHasText = true;
        }
    }
}

} // namespace

std::string wrapText(std::string_view text, std::size_t columns)
{
    assert(columns > 0);
    std::string out;
    while (true) {
        std::size_t end = text.find('\n');
        wrapLine(text.substr(0, end), columns, out);
        if (end == std::string_view::npos)
            break;
        out += '\n';
        text.remove_prefix(end + 1);
    }
    return out;
}

} // namespace engine
