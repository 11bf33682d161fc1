// Base64: the standard alphabet with '=' padding, coded by OpenSSL's block coder, for
// every place the system carries bytes as text: blobs in data packets and JSON values,
// Basic authorization, test and benchmark clients.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The text of `bytes`, padded with '=' to whole groups of four characters.
std::string Base64Encode(std::string_view bytes);

// The bytes of `text`; false when it is not base64 (a character outside the alphabet,
// a '=' before the end, more than two of them, or a last group of one character), and
// `out` is then unspecified. Blanks and line breaks anywhere are skipped (packets written
// by other tools wrap long values) and the closing '=' may be left out.
bool Base64Decode(std::string_view text, std::string& out);

}  // namespace platform
