/*
 * Turns the text of a settings file, or single key and value pairs, into typed settings. loadFile
 * cuts each line into key and value and passes them to set, which converts the value, stores it
 * and adds a line to `errors` when it is refused; a room value goes on to parseRoom. The file's
 * folder is noted before its first line is handled, because set resolves paths against it. Calls
 * to set after loadFile therefore override the file and use the same folder, while rooms add up.
 */
#include "server/login/ServerSettings.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace server {
namespace {

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Takes decimal, or hex after 0x, and only when the whole text is used up: 0x0607 gives 1543,
// while an empty text, 12a and a bare 0x fail. A number too large for T fails too, such as 70000
// for a 16-bit port.
template <typename T> bool number(const std::string& text, T& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    int base = 10;
    const char* begin = text.data();
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        begin += 2;
    }
    auto [p, ec] = std::from_chars(begin, end, out, base);
    return ec == std::errc() && p == end;
}

} // namespace

ServerSettings::ServerSettings() {
    login.methodLoginPassword = "6D9DBFC0C375DBB89D05E13E44207706";
}

// Before loadFile has run there is no base folder, and paths stay relative to the working
// directory. With the base conf, fish.db becomes conf/fish.db. An empty path stays empty, which
// set relies on for an unset notice file.
std::string ServerSettings::resolve(const std::string& path) const {
    if (path.empty() || path[0] == '/' || path == ":memory:" || _baseDir.empty()) return path;
    return _baseDir + "/" + path;
}

// Fields are split at white space, so a value cannot contain any. Their order is free and the last
// of a repeated field wins. On failure `room` may be partly filled, and the caller has to drop it.
bool ServerSettings::parseRoom(const std::string& text, RoomConfig& room, std::string& error) {
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        const size_t eq = item.find('=');
        if (eq == std::string::npos) {
            error = "room field without '=': " + item;
            return false;
        }
        const std::string k = item.substr(0, eq), v = item.substr(eq + 1);
        bool ok = true;
        uint32_t flag = 0;
        if (k == "host") {
            // At most 63 bytes.
            ok = !v.empty() && v.size() < 64;
            room.host = v;
        } else if (k == "port") {
            ok = number(v, room.port) && room.port != 0;
        } else if (k == "grade") {
            ok = number(v, room.grade);
        } else if (k == "type") {
            ok = number(v, room.serverType);
        } else if (k == "rule") {
            ok = number(v, room.serverRule);
        } else if (k == "locked") {
            ok = number(v, flag) && flag <= 1;
            room.locked = flag == 1;
        } else if (k == "first") {
            ok = number(v, room.firstFigure);
        } else if (k == "second") {
            ok = number(v, room.secondFigure);
        } else if (k == "online") {
            ok = number(v, room.onlineCount);
        } else if (k == "android") {
            ok = number(v, room.androidCount);
        } else {
            error = "unknown room field " + k;
            return false;
        }
        if (!ok) {
            error = "bad room value " + item;
            return false;
        }
    }
    // Catches a room that never named a port; a port given as 0 was already refused above.
    if (room.port == 0) {
        error = "room without port";
        return false;
    }
    return true;
}

// The pair goes into `values` before it is judged, so unknown keys and refused values are kept
// there too. An unknown key counts as a success. A refused method login password is reported by
// its required form and not echoed, unlike other values.
bool ServerSettings::set(const std::string& key, const std::string& value) {
    values.emplace(key, value);
    bool ok = true;
    if (key == "address") {
        address = value;
        ok = !value.empty();
    } else if (key == "login_port") {
        ok = number(value, loginPort);
    } else if (key == "web_port") {
        ok = number(value, webPort);
    } else if (key == "database") {
        database = resolve(value);
        ok = !value.empty();
    } else if (key == "notice_file") {
        noticeFile = resolve(value);
    } else if (key == "method_login_password") {
        ok = isDigestText(value);
        // Assigned only when valid, so a refused value leaves the earlier password in force.
        if (ok) login.methodLoginPassword = value;
    } else if (key == "min_client_version") {
        ok = number(value, login.minClientVersion);
    } else if (key == "module_id") {
        ok = number(value, login.moduleId);
    } else if (key == "new_account_score") {
        ok = number(value, login.newAccountScore);
    } else if (key == "visitor_score") {
        ok = number(value, login.visitorScore);
    } else if (key == "password_hash_cost") {
        ok = value == "interactive" || value == "minimum";
        if (ok)
            passwordHashCost =
                value == "minimum" ? PasswordHashCost::kMinimum : PasswordHashCost::kInteractive;
    } else if (key == "max_connections_per_peer") {
        ok = number(value, maxConnectionsPerPeer);
    } else if (key == "room") {
        // Parsed into a local first, so that only a complete room joins the list. parseRoom's own
        // error is recorded and the early return skips the general one, which keeps it to one
        // error per refused value.
        RoomConfig room;
        std::string error;
        ok = parseRoom(value, room, error);
        if (ok)
            login.rooms.push_back(room);
        else
            errors.push_back(error);
        return ok;
    }
    // Other keys belong to other services.
    if (!ok)
        errors.push_back(key == "method_login_password"
                             ? "method_login_password must be 32 upper-case hex digits"
                             : "bad value for " + key + ": " + value);
    return ok;
}

bool ServerSettings::loadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        errors.push_back("cannot read " + path);
        return false;
    }
    const size_t slash = path.find_last_of('/');
    // conf/fish.conf gives conf, and fish.conf gives the current folder. For /fish.conf the part
    // before the slash is empty and is turned into the root below, since resolve takes an empty
    // base as none.
    _baseDir = slash == std::string::npos ? "." : path.substr(0, slash);
    if (_baseDir.empty()) _baseDir = "/";
    bool ok = true;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Cuts at the first # wherever it stands, so no value can contain one.
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        line = trim(line);
        if (line.empty()) continue;
        // Only the first = separates: room = port=8500 grade=2 gives the key room and leaves the
        // other signs to parseRoom.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            errors.push_back(path + ":" + std::to_string(number) + ": no '='");
            ok = false;
            // A bad line does not end the reading, so one run reports the problems of the whole
            // file.
            continue;
        }
        if (!set(trim(line.substr(0, eq)), trim(line.substr(eq + 1)))) {
            // Relies on set having added exactly one error when it returns false; the line is put
            // in front of it, as in fish.conf:7: bad value for login_port: abc. A new failure path
            // in set must add its error too, or this would change an older one.
            errors.back() = path + ":" + std::to_string(number) + ": " + errors.back();
            ok = false;
        }
    }
    return ok;
}

} // namespace server
