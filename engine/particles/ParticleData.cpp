/*
 * Turns the text of a particle file into usable data: readPlistDictionary() flattens the XML to a
 * map of strings, base64Decode() turns a picture's text into bytes and inflateIfCompressed()
 * unpacks those bytes. The functions share no state and report failure by returning false, in
 * which case the output may be partly filled.
 */
#include "engine/particles/ParticleData.h"

#include <tinyxml2.h>
#include <zlib.h>

namespace eng {

bool base64Decode(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    out.reserve(text.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    size_t padding = 0;
    for (char ch : text) {
        int v;
        if (ch >= 'A' && ch <= 'Z')
            v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z')
            v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9')
            v = ch - '0' + 52;
        else if (ch == '+')
            v = 62;
        else if (ch == '/')
            v = 63;
        else if (ch == '=') {
            ++padding;
            continue;
        } else if (ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t')
            continue;
        else
            return false;
        if (padding) return false; // data after the padding
        // Old bits fall off the top of acc; only the low ones count. "TQ==" gives 19 and 16, so
        // acc is 1232 with 12 bits; 1232 >> 4 is 77, the byte 'M', and the 4 spare bits are
        // ignored.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
        }
    }
    return padding <= 2;
}

bool inflateIfCompressed(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, size_t maxSize) {
    const bool gzip = in.size() >= 2 && in[0] == 0x1F && in[1] == 0x8B;
    // A zlib header has method 8 in its low nibble and, read as a 16-bit number, is a multiple of
    // 31: 0x789C is 30876 = 996 * 31. A raw PNG starts with 0x89 and so passes through unchanged.
    const bool zlib = in.size() >= 2 && (in[0] & 0x0F) == 8 && ((in[0] << 8) | in[1]) % 31 == 0;
    if (!gzip && !zlib) {
        out = in;
        return true;
    }
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 32) != Z_OK) return false; // 32: detect gzip or zlib
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    out.clear();
    uint8_t buf[16384];
    int rc;
    do {
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        size_t got = sizeof buf - zs.avail_out;
        // Tested before the append, so a small input cannot unpack to more than maxSize bytes of
        // output.
        if (out.size() + got > maxSize) {
            rc = Z_MEM_ERROR;
            break;
        }
        out.insert(out.end(), buf, buf + got);
        if (rc == Z_OK && got == 0 && zs.avail_in == 0) break; // truncated input
    } while (rc != Z_STREAM_END);
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

bool readPlistDictionary(const std::string& xml, std::map<std::string, std::string>& out,
                         std::string& error) {
    out.clear();
    tinyxml2::XMLDocument doc;
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
        error = "not XML";
        return false;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    const tinyxml2::XMLElement* dict =
        root ? (std::string(root->Name()) == "dict" ? root : root->FirstChildElement("dict")) : nullptr;
    if (!dict) {
        error = "no dictionary";
        return false;
    }
    for (const tinyxml2::XMLElement* k = dict->FirstChildElement("key"); k;
         k = k->NextSiblingElement("key")) {
        // The value is whatever element follows the key, so a key without a value meets the next
        // key here and is skipped by the type test.
        const tinyxml2::XMLElement* v = k->NextSiblingElement();
        if (!v || !k->GetText()) continue;
        std::string type = v->Name();
        if (type == "true" || type == "false")
            out[k->GetText()] = type;
        else if (type == "real" || type == "integer" || type == "string")
            out[k->GetText()] = v->GetText() ? v->GetText() : "";
    }
    return true;
}

} // namespace eng
