// Where the game server is and how its links are built. Every endpoint is on
// one host; the ports and paths are fixed, the host is a build setting that
// the command line may override.
#pragma once

#include "protocol/GameProtocol.h"

#include <map>
#include <string>
#include <string_view>

// Query parameters in byte-wise key order, as they appear in a link.
using LinkParameters = std::map<std::string, std::string>;

// The host every endpoint is on: the build's setting until setServerHost.
const std::string& serverHost();
void setServerHost(std::string host);

// "http://HOST:PORT/".
std::string serverLink(int port);
// "http://HOST:PORT" followed by the path, which starts with "/".
std::string endpointLink(int port, const char* path);

// The id service's two links: the base link followed by "getid" or "update".
std::string getUidLink();
std::string getUpdateLink();
// The ads switch, "http://HOST:6789/getAds", and the promotion, "http://HOST:8989/ads".
std::string getAdsSwitchLink();
std::string getPromotionLink();

// `link` followed by "?" and "key=value&" for every parameter in key order;
// so the result always ends in "?" or "&". Every byte of a key or a value
// outside the unreserved set (letters, digits, "-", ".", "_", "~") is
// percent-encoded: a player id comes from the network and must not be able
// to add parameters of its own.
std::string addValueToLink(const std::string& link, const LinkParameters& params);

// "%XX" for every byte outside the unreserved set.
std::string percentEncode(std::string_view text);
