/*
 * Matches by prefix alone: the link's start, lowered letter by letter, is compared with each
 * scheme, and what follows is not examined.
 */
#include "host/WebLink.h"

#include <algorithm>
#include <cctype>

bool isWebLink(std::string_view link)
{
    auto hasScheme = [&](std::string_view scheme) {
        return link.size() > scheme.size()
            && std::equal(scheme.begin(), scheme.end(), link.begin(),
                [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    };
    return hasScheme("http://") || hasScheme("https://");
}
