/*
 * Turns a decoded request path into the bytes, status and content type of one file below a folder.
 * The path is first checked part by part as text, then resolved on disk with its links followed,
 * and only a result still inside the folder is read. The reply starts as 404 and becomes 200 once
 * the body is read, so an early return sets nothing unless the path itself is refused with 400.
 */
#include "server/web/PageFiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace server {

namespace {
// A page file larger than this is refused: the wasm of the client is a few MiB.
constexpr std::uintmax_t kMaxPageFile = 256u << 20;

struct Type {
    const char* extension;
    const char* contentType;
};
constexpr Type kTypes[] = {
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"wasm", "application/wasm"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"txt", "text/plain; charset=utf-8"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"svg", "image/svg+xml"},
    {"ico", "image/x-icon"},
    {"ttf", "font/ttf"},
    {"woff2", "font/woff2"},
    {"ogg", "audio/ogg"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"xml", "application/xml"},
    {"plist", "application/xml"},
};
} // namespace

const char* pageContentType(const std::string& name) {
    const size_t dot = name.rfind('.');
    // The last dot must belong to the file name: in "v1.2/readme" it sits in the folder part, so
    // there is no extension.
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return "application/octet-stream";
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const Type& t : kTypes)
        if (ext == t.extension) return t.contentType;
    return "application/octet-stream";
}

PageFile readPageFile(const std::string& folder, const std::string& relative) {
    namespace fs = std::filesystem;
    PageFile out;
    if (folder.empty()) return out;
    // Part by part: nothing that climbs out, nothing hidden, no byte a file name of the page never has.
    fs::path rel;
    size_t at = 0;
    while (at <= relative.size()) {
        const size_t slash = std::min(relative.find('/', at), relative.size());
        const std::string part = relative.substr(at, slash - at);
        at = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == ".." || part.find('\\') != std::string::npos || part.find('\0') != std::string::npos) {
            out.status = 400;
            return out;
        }
        // A hidden name gets the plain 404, so the reply does not tell whether it exists.
        if (part[0] == '.') return out;
        rel /= part;
    }
    if (relative.empty() || relative.back() == '/') rel /= "index.html";
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec) return out;
    const fs::path file = fs::canonical(root / rel, ec);
    if (ec) return out;
    // A link inside the folder may point anywhere: what it leads to must still be inside.
    const auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    // Compared part by part and not as text: with the root /srv/page, a file under /srv/page2
    // shares the leading characters but differs in the root's last part, so r stops short of the
    // end.
    if (r != root.end()) {
        out.status = 400;
        return out;
    }
    if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > kMaxPageFile || ec) return out;
    std::ifstream in(file, std::ios::binary);
    if (!in) return out;
    out.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    out.status = 200;
    // Typed by the name the links lead to: index.html linking to notes.txt goes out as text/plain.
    out.contentType = pageContentType(file.filename().string());
    return out;
}

} // namespace server
