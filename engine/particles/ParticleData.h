// Decoding helpers for particle files: the embedded picture of a particle property list is base64 text
// of a gzip (or zlib) compressed PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace eng {

// Standard base64; whitespace is skipped. False on any other character outside the alphabet.
bool base64Decode(const std::string& text, std::vector<uint8_t>& out);
// Inflates gzip or zlib data (the header tells which). Data with neither header is returned as it is.
// False when the stream is broken or would grow beyond maxSize.
bool inflateIfCompressed(const std::vector<uint8_t>& in, std::vector<uint8_t>& out,
                         size_t maxSize = 16u << 20);

// The top-level dictionary of an XML property list, values as text ("true"/"false" for booleans;
// nested containers are skipped). False (and `error` set) when the text is not a property list.
bool readPlistDictionary(const std::string& xml, std::map<std::string, std::string>& out, std::string& error);

} // namespace eng
