// The settings file of the reference servers: "key = value" lines, '#' starts a comment, keys may
// repeat (every "room" line is one room of the room list). Paths are taken relative to the settings
// file's directory. Keys this file does not know are kept for the other services to read.
//
//   address                127.0.0.1      where every service listens (loopback)
//   login_port             8400
//   web_port               8401
//   database               fishserver.db  the SQLite file, created with its schema when missing
//   notice_file            (none)         notices, one per line; without it they come from the database
//   method_login_password  6D1F0C61D7C7E2A1B5D8A6C1E0F4B3A9   shared with the client's settings
//   min_client_version     1543           (0x0607) older clients get the update notice
//   module_id              2010           handed to the client in the login reply
//   new_account_score      10000          game coins of a new account
//   visitor_score          5000           game coins of a new visitor
//   password_hash_cost     interactive    cost of new password hashes; "minimum" is for test setups
//                                         only, whose many registrations would otherwise be slow
//   max_connections_per_peer  64          open login connections from one address (0 = no limit)
//   room                   host=127.0.0.1 port=8500 grade=1 type=0 rule=0 locked=0 first=1 second=100
//                          online=0 android=0   (any field may be left out)
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "server/core/PacketServer.h"
#include "server/login/LoginService.h"
#include "server/login/PasswordHash.h"

namespace server {

class ServerSettings {
public:
    ServerSettings();

    // False when the file cannot be read or has rejected lines (the good lines still apply). Each
    // problem gives one line in `errors`.
    bool loadFile(const std::string& path);
    // One setting; "room" adds a room. False for a value that is not valid for the key.
    bool set(const std::string& key, const std::string& value);

    std::string address = "127.0.0.1";
    uint16_t loginPort = 8400;
    uint16_t webPort = 8401;
    std::string database = "fishserver.db";
    std::string noticeFile;
    PasswordHashCost passwordHashCost = PasswordHashCost::kInteractive;
    size_t maxConnectionsPerPeer = PacketServer::kDefaultMaxConnectionsPerPeer;
    LoginServiceConfig login;

    // Every key of the file, in order, known or not.
    std::multimap<std::string, std::string> values;
    std::vector<std::string> errors;

    static bool parseRoom(const std::string& text, RoomConfig& room, std::string& error);

private:
    std::string _baseDir;
    std::string resolve(const std::string& path) const;
};

} // namespace server
