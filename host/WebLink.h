// Whether a link is a web link (http or https, in any case, with something
// after the scheme): the only kind the game hands on to be opened.
#pragma once

#include <string_view>

bool isWebLink(std::string_view link);
