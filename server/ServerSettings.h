// The settings of the reference servers (fishserver): "key = value" lines in a settings file, '#'
// starts a comment, then command-line overrides --key=value. Every key is one entry of the table in
// ServerSettings.cpp (key, default, check, help, secret flag); reading the file, the defaults,
// `fishserver --help` and the refusal of unknown keys walk it, so a new setting is one line there.
// Paths are taken relative to the settings file's directory; "room" may repeat (each line is one room
// of the room list, and of the game services, which listen on its port with its tables, chairs and
// password; see server/game/GameSettings.h for the keys that apply to every room).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Log.h"
#include "server/core/PacketServer.h"
#include "server/game/GameSettings.h"
#include "server/login/LoginServer.h"
#include "server/login/LoginService.h"
#include "server/accounts/PasswordHash.h"

namespace server {

class ServerSettings {
public:
    ServerSettings();

    // False when the file cannot be read or has refused lines (the good lines still apply). Each
    // problem gives one line in `errors`.
    bool loadFile(const std::string& path);
    // Settings text as a file holds it; `name` is what error lines call it.
    bool loadText(const std::string& text, const std::string& name);
    // One setting; "room" adds a room. False (and a line in `errors`) for an unknown key or a value
    // that is not valid for the key; the previous value stays.
    bool set(const std::string& key, const std::string& value);

    // "  --key=VALUE  help (default)" for every key, for --help.
    static std::string helpText();
    static bool isKey(const std::string& key);

    std::string address;
    eng::LogLevel logLevel = eng::Info;
    uint16_t loginPort = 0;
    uint16_t webPort = 0;
    std::string database;
    std::string noticeFile;
    std::string webPageFolder;
    PasswordHashCost passwordHashCost = PasswordHashCost::kInteractive;
    size_t maxConnectionsPerPeer = 0;
    // Of every service: the connections it holds at most, and the KiB a peer may leave unread.
    size_t maxConnections = 0;
    size_t maxBacklogKb = 0;
    std::chrono::seconds webRequestTimeout{0};
    LoginServiceConfig login;
    LoginLimits loginLimits;
    GameSettings game;

    std::vector<std::string> errors;

    static bool parseRoom(const std::string& text, RoomConfig& room, std::string& error);
    // A path of the settings file as the servers open it.
    std::string resolve(const std::string& path) const;

private:
    std::string _baseDir;
};

} // namespace server
