// The built web page (the browser client: its page, script, wasm and data files) served from one folder
// by the web service under /play/. Only regular files inside the folder are served: a path with a ".."
// part, a hidden name or a link that leads out of the folder is refused, whatever its encoding was
// (the path arrives decoded).
#pragma once

#include <string>

namespace server {

struct PageFile {
    int status = 404; // 200, 400 for a path that tries to leave the folder, 404 for anything not there
    std::string contentType;
    std::string body;
};

// `relative`: the decoded request path below /play/ (empty or ending in '/': that folder's index.html).
PageFile readPageFile(const std::string& folder, const std::string& relative);
// The content type for a file name, by its extension (application/octet-stream when unknown).
const char* pageContentType(const std::string& name);

} // namespace server
