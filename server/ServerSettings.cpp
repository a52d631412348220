/*
 * Turns setting keys and their text values into the fields of ServerSettings. One table gives each
 * key its default, its check and its help text, and the same check-and-store functions serve both
 * the defaults the constructor applies and the values that come later through set, singly or from
 * a file by way of loadFile and loadText. A later value replaces an earlier one, except that rooms
 * add up in a list. Refusals are collected as text in errors.
 */
#include "server/ServerSettings.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <type_traits>

#include "base/SettingsText.h"
#include "protocol/WireText.h"

namespace server {
namespace {

// Decimal, or hexadecimal after "0x".
template <typename T> bool number(const std::string& text, T& out) {
    // The whole text has to be used up and fit T: for an unsigned 16-bit T, 65535 passes, while
    // 65536, -1 and "12 " do not. With "12a", from_chars has already written 12 to out when the
    // result turns false, so a caller that must keep its old value parses into a local.
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    int base = 10;
    const char* begin = text.data();
    // A bare "0x" stays decimal, where parsing stops at the x and the text is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        begin += 2;
    }
    auto [p, ec] = std::from_chars(begin, end, out, base);
    return ec == std::errc() && p == end;
}

// Checks a value and puts it in its place; false with what the value must be.
using Apply = std::function<bool(ServerSettings& s, const std::string& value, std::string& why)>;

struct Entry {
    const char* key;
    const char* arg;   // what the value is, in --help
    const char* value; // default; null for the repeatable "room"
    Apply apply;
    const char* help;
    bool secret = false; // never in an error line, never shown by --help
};

// clang-format off
#define AT(field) [](ServerSettings& s) -> auto& { return s.field; }
// clang-format on

template <typename Get> Apply whole(Get get) {
    // The field's own type T sets the accepted range, so changing the type of the field changes
    // the check and its message with it. Parsing into n leaves the field alone when the value is
    // refused.
    return [get](ServerSettings& s, const std::string& v, std::string& why) {
        using T = std::remove_reference_t<decltype(get(s))>;
        T n{};
        if (number(v, n)) {
            get(s) = n;
            return true;
        }
        why = "must be a whole number from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
              std::to_string(std::numeric_limits<T>::max()) + " (decimal, or hexadecimal after 0x)";
        return false;
    };
}

template <typename Get> Apply within(Get get, int64_t lo, int64_t hi) {
    // Parses as int64_t and casts only after the check, so lo and hi must themselves fit the
    // field's type; a value cut by the cast would not be reported. Both bounds are inclusive: with
    // 1 and 200, 200 passes and 201 does not.
    return [get, lo, hi](ServerSettings& s, const std::string& v, std::string& why) {
        int64_t n = 0;
        if (number(v, n) && n >= lo && n <= hi) {
            get(s) = static_cast<std::remove_reference_t<decltype(get(s))>>(n);
            return true;
        }
        why = "must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
        return false;
    };
}

// A duration in the unit of its field.
template <typename Get> Apply span(Get get, int64_t lo, int64_t hi) {
    // Differs from within in building the field's type from the bare number, with no conversion of
    // units. Changing the unit of a field therefore calls for new bounds, default and help text in
    // table().
    return [get, lo, hi](ServerSettings& s, const std::string& v, std::string& why) {
        int64_t n = 0;
        if (number(v, n) && n >= lo && n <= hi) {
            get(s) = std::remove_reference_t<decltype(get(s))>(n);
            return true;
        }
        why = "must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
        return false;
    };
}

template <typename Get> Apply text(Get get, bool mayBeEmpty = false) {
    // why is filled before the check and stays filled on success, so it means something only after
    // a false.
    return [get, mayBeEmpty](ServerSettings& s, const std::string& v, std::string& why) {
        why = "must not be empty";
        if (v.empty() && !mayBeEmpty) return false;
        get(s) = v;
        return true;
    };
}

template <typename Get> Apply path(Get get, bool mayBeEmpty = false) {
    // The path is resolved when it is set, against the _baseDir of that moment; a later loadFile
    // does not move paths already stored. An empty value, where allowed, stays empty and can still
    // be told from a real path.
    return [get, mayBeEmpty](ServerSettings& s, const std::string& v, std::string& why) {
        why = "must not be empty";
        if (v.empty() && !mayBeEmpty) return false;
        get(s) = s.resolve(v);
        return true;
    };
}

template <typename Get> Apply digest(Get get) {
    return [get](ServerSettings& s, const std::string& v, std::string& why) {
        why = "must be 32 upper-case hexadecimal digits";
        if (!isDigestText(v)) return false;
        get(s) = v;
        return true;
    };
}

// The client's four names, as its log_level setting takes them.
bool logLevel(ServerSettings& s, const std::string& v, std::string& why) {
    why = "must be error, warn, info or debug";
    if (v != "error" && v != "warn" && v != "info" && v != "debug") return false;
    return eng::parseLogLevel(v, s.logLevel);
}

bool hashCost(ServerSettings& s, const std::string& v, std::string& why) {
    why = "must be interactive or minimum";
    if (v != "interactive" && v != "minimum") return false;
    s.passwordHashCost = v == "minimum" ? PasswordHashCost::kMinimum : PasswordHashCost::kInteractive;
    return true;
}

// The bank's fee applies to the login service and to every room alike.
bool bankFee(ServerSettings& s, const std::string& v, std::string& why) {
    // Writes both copies in one go, which a within row with its single field cannot do, so this
    // key keeps them equal. The default of 10 means 10 of every 1000 coins, and the upper bound of
    // 1000 is the full amount.
    int64_t n = 0;
    why = "must be a whole number from 0 to 1000";
    if (!number(v, n) || n < 0 || n > 1000) return false;
    s.login.bankFeePerMille = s.game.bankFeePerMille = static_cast<uint16_t>(n);
    return true;
}

// Seven non-negative whole numbers separated by commas: what each day of the check-in track pays.
bool checkinRewards(ServerSettings& s, const std::string& v, std::string& why) {
    why = "must be seven whole numbers from 0 to 1000000000000, separated by commas";
    // Collected aside and stored only when every item has passed and there are seven, so a refused
    // list leaves the old one in place. An empty item, as in "1000,,3000", is refused.
    std::vector<int64_t> rewards;
    std::stringstream in(v);
    for (std::string item; std::getline(in, item, ',');) {
        int64_t n = 0;
        if (!number(eng::trim(item), n) || n < 0 || n > 1000000000000) return false;
        rewards.push_back(n);
    }
    if (rewards.size() != 7) return false;
    s.login.checkinRewards = rewards;
    return true;
}

// The limits on guessing apply to the login service and to every room alike.
template <typename Field> Apply guessing(Field field, int64_t lo, int64_t hi) {
    // field is a pointer to a member of GuessLimits, applied to both copies of the limits so that
    // they stay equal. Taking T from the member lets one function serve the plain counts and the
    // delay.
    return [field, lo, hi](ServerSettings& s, const std::string& v, std::string& why) {
        int64_t n = 0;
        why = "must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
        if (!number(v, n) || n < lo || n > hi) return false;
        using T = std::remove_reference_t<decltype(s.game.guessing.*field)>;
        s.loginLimits.guessing.*field = s.game.guessing.*field = T(n);
        return true;
    };
}

bool addRoom(ServerSettings& s, const std::string& v, std::string& why) {
    // parseRoom may have filled some fields when it fails, so it works on a local room and only an
    // accepted one joins the list.
    RoomConfig room;
    if (!ServerSettings::parseRoom(v, room, why)) return false;
    s.login.rooms.push_back(room);
    return true;
}

// Built on the first call and kept from then on, so the pointers find returns stay valid. Rows
// appear in --help in this order. A new setting needs one row here, with its default written as
// the text a user would give.
const std::vector<Entry>& table() {
    // clang-format off
    static const std::vector<Entry> entries = {
        {"address", "ADDR", "127.0.0.1", text(AT(address)), "where every service listens (loopback)"},
        {"login_port", "PORT", "8400", whole(AT(loginPort)), "login service TCP port (0: any free port)"},
        {"web_port", "PORT", "8401", whole(AT(webPort)), "web service TCP port (0: any free port)"},
        {"log_level", "LEVEL", "info", logLevel, "log threshold: error, warn, info or debug"},
        {"database", "FILE", "fishserver.db", path(AT(database)), "the SQLite file, created with its schema when missing"},
        {"notice_file", "FILE", "", path(AT(noticeFile), true), "notices, one per line; without it they come from the database"},
        {"web_page_folder", "FOLDER", "", path(AT(webPageFolder), true),
         "the built web page, which the web service serves under /play/ (empty: none)"},
        {"method_login_password", "HEX", "6D9DBFC0C375DBB89D05E13E44207706", digest(AT(login.methodLoginPassword)),
         "fixed password of method logins, shared with the client's settings", true},
        {"min_client_version", "N", "0x0607", whole(AT(login.minClientVersion)), "older clients get the update notice"},
        {"new_account_score", "N", "10000", whole(AT(login.newAccountScore)), "game coins of a new account"},
        {"visitor_score", "N", "5000", whole(AT(login.visitorScore)), "game coins of a new visitor"},
        {"new_account_beans", "N", "0", within(AT(login.newAccountBeans), 0, 1000000),
         "beans of a new account, for the exchange (the console's beans command grants more)"},
        {"bank_fee_per_mille", "N", "10", bankFee, "the bank's withdrawal fee, per mille of the amount taken"},
        {"checkin_rewards", "N,N,N,N,N,N,N", "1000,2000,3000,4000,5000,6000,8000", checkinRewards,
         "game coins each day of the seven-day check-in track pays"},
        {"relief_threshold", "N", "1000", within(AT(login.reliefThreshold), 0, 1000000000000),
         "relief is paid while a player's game coins are below this"},
        {"relief_amount", "N", "2000", within(AT(login.reliefAmount), 0, 1000000000000), "game coins one relief pays"},
        {"relief_times_per_day", "N", "3", within(AT(login.reliefTimesPerDay), 0, 255), "reliefs a player may take a day"},
        {"password_hash_cost", "COST", "interactive", hashCost,
         "cost of new password hashes: interactive, or minimum for test setups only (whose many registrations "
         "would otherwise be slow)"},
        {"max_connections_per_peer", "N", "64", whole(AT(maxConnectionsPerPeer)),
         "open login connections from one address (0: no limit); more wait for a place"},
        {"max_connections", "N", "1000", within(AT(maxConnections), 1, 1000000),
         "connections each service holds at most, waiting ones included (lowered below the descriptor limit)"},
        {"max_output_backlog_kb", "KIB", "1024", within(AT(maxBacklogKb), 64, 1048576),
         "KiB a client may leave unread before its connection is reset"},
        {"web_request_timeout", "SECONDS", "10", span(AT(webRequestTimeout), 1, 3600),
         "a web request not answered by then (its connection counted from the accept) is cut off"},
        {"login_request_timeout", "SECONDS", "10", span(AT(loginLimits.firstRequestTimeout), 1, 3600),
         "a login connection that has sent no request by then is closed"},
        {"new_accounts_per_minute", "N", "20", within(AT(loginLimits.newAccountsPerMinute), 0, 100000),
         "visitor and platform accounts one address may create a minute, as many at once (0: no limit)"},
        {"password_tries_per_connection", "N", "5", guessing(&GuessLimits::perConnection, 0, 1000),
         "wrong passwords (login, bank, room, table) after which a connection is closed (0: never)"},
        {"password_tries_per_account", "N", "10", guessing(&GuessLimits::perAccount, 0, 1000),
         "wrong tries of one account's password within the retry delay after which its tries wait (0: never)"},
        {"password_retry_delay", "SECONDS", "60", guessing(&GuessLimits::delay, 1, 86400),
         "how long they wait"},
        {"room", "\"FIELD=V ...\"", nullptr, addRoom,
         "one room of the room list and its game service (repeatable); fields host=127.0.0.1 port=P grade=1 type=0 "
         "rule=0 locked=0 first=0 second=0 online=0 android=0 tables=12 chairs=6 password=TEXT, any but port may be "
         "left out; a password locks the room"},
        {"room_min_client_version", "N", "0x0606", whole(AT(game.minClientVersion)),
         "room logins of older clients get the update notice"},
        {"dynamic_password_lifetime", "SECONDS", "43200", span(AT(game.dynamicPasswordLifetime), 1, 86400),
         "how long the dynamic password of a login opens the rooms"},
        {"room_login_timeout", "SECONDS", "30", span(AT(game.loginTimeout), 1, 86400),
         "a game connection that has not logged into its room by then is closed"},
        {"offline_seat_time", "SECONDS", "120", span(AT(game.offlineSeatTime), 0, 86400),
         "how long a player who dropped out of a running game keeps his seat"},
        {"bots_per_room", "N", "6", within(AT(game.botsPerRoom), 0, 500),
         "bots that sit down, stand up and change tables in each room"},
        {"bot_interval_ms", "MS", "8000", span(AT(game.botInterval), 100, 3600000), "about how often each bot does so"},
        {"bot_seed", "N", "0", whole(AT(game.botSeed)), "seed of the bots' choices (0: a new one at every start)"},
        {"fire_interval_ms", "MS", "300", span(AT(game.fireInterval), 50, 10000), "the least time between two shots of a seat"},
        {"bullet_speed", "N", "24000", within(AT(game.bulletSpeed), 1000, 200000), "bullets fly this many thousandths of 25 points a second"},
        {"sea_fish", "N", "24", within(AT(game.seaFish), 1, 200), "fish that keep swimming in the sea of a table"},
        {"sea_return_percent", "PERCENT", "90", within(AT(game.seaReturnPercent), 1, 1000), "what a shot pays back on average over its nets, in percent of its bet"},
        {"sea_supply_percent", "PERCENT", "0", within(AT(game.seaSupplyPercent), 0, 100), "of the single fish, supply boxes beyond their share by type"},
        {"sea_bomb_fish_percent", "PERCENT", "2", within(AT(game.seaBombFishPercent), 0, 97), "of the single ordinary fish (types 0 to 12, not in a school), those that carry a bomb; 3 % more are crowned"},
        {"sea_supply_kind", "N", "0", within(AT(game.seaSupplyKind), 0, 8), "what every supply box holds (0: drawn; 2 laser, 3 bomb, 4 speed-up, 5 strengthening, 6 coins, 8 nothing)"},
        {"scene_seconds", "SECONDS", "300", span(AT(game.sceneTime), 0, 86400), "how often the sea changes its scene (0: never)"},
        {"experience_per_1000_coins", "N", "10", within(AT(game.experiencePer1000Coins), 0, 1000000),
         "level experience a player earns for every 1000 coins he bets (0: none; level L starts at 100 x L x L "
         "and pays 1000 x L coins)"},
        {"system_message", "TEXT", "", text(AT(game.systemMessage), true),
         "shown to every player shortly after he enters a room"},
    };
    // clang-format on
    return entries;
}

#undef AT

const Entry* find(const std::string& key) {
    for (const Entry& e : table())
        if (key == e.key) return &e;
    return nullptr;
}

} // namespace

// Runs each default through its row's own check, so the settings have their values before any file
// is read. The outcome is not looked at: a default outside its own bounds would leave the field
// without it and report nothing, so change bounds and default together. The room row has no
// default and is skipped.
ServerSettings::ServerSettings() {
    for (const Entry& e : table()) {
        std::string why;
        if (e.value) e.apply(*this, e.value, why);
    }
}

bool ServerSettings::isKey(const std::string& key) {
    return find(key) != nullptr;
}

// Absolute paths, empty ones and ":memory:", SQLite's name for a database held in memory, stay as
// they are, and so does every path while _baseDir is empty. With _baseDir "conf", "fish.db"
// becomes "conf/fish.db".
std::string ServerSettings::resolve(const std::string& path) const {
    if (path.empty() || path[0] == '/' || path == ":memory:" || _baseDir.empty()) return path;
    return _baseDir + "/" + path;
}

std::string ServerSettings::helpText() {
    constexpr size_t kColumn = 32, kWidth = 100;
    std::string out;
    for (const Entry& e : table()) {
        std::string help = e.help;
        if (e.secret)
            help += " (default: built in, not shown)";
        else if (e.value && *e.value)
            help += std::string(" (default ") + e.value + ")";
        std::string line = std::string("  --") + e.key + "=" + e.arg;
        // At least two blanks part the name from its help, so a name part of more than 30
        // characters gets a line to itself. "  --address=ADDR" has 16 and is padded with 16
        // blanks; "  --checkin_rewards=N,N,N,N,N,N,N" has 33, and its help starts on the next
        // line.
        line = line.size() + 2 > kColumn ? line + "\n" + std::string(kColumn, ' ')
                                         : line.append(kColumn - line.size(), ' ');
        // Long help goes on in further lines, broken at the last space that fits.
        while (help.size() > kWidth - kColumn) {
            // A space at position 68 still counts, as the 68 characters before it just fill the
            // line; the erase below drops the space itself. Without a space to break at, the rest
            // is written overlong instead of being cut inside a word.
            const size_t cut = help.rfind(' ', kWidth - kColumn);
            if (cut == std::string::npos || cut == 0) break;
            out += line + help.substr(0, cut) + "\n";
            line = std::string(kColumn, ' ');
            help.erase(0, cut + 1);
        }
        out += line + help + "\n";
    }
    return out;
}

// Takes the fields in any order, split at white space, so no value can contain a blank; a field
// given twice keeps its last value. Values go straight into room, which may be half filled when
// this returns false, so pass a fresh room whose port is 0 and drop it on failure.
bool ServerSettings::parseRoom(const std::string& text, RoomConfig& room, std::string& error) {
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        const size_t eq = item.find('=');
        if (eq == std::string::npos) {
            error = "room field without '=': " + item;
            return false;
        }
        // Only the first '=' separates, so "password=a=b" gives the password "a=b".
        const std::string k = item.substr(0, eq), v = item.substr(eq + 1);
        bool ok = true;
        uint32_t flag = 0;
        if (k == "host") {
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
        } else if (k == "tables") {
            ok = number(v, room.tableCount) && room.tableCount >= 1 && room.tableCount <= 512;
        } else if (k == "chairs") {
            ok = number(v, room.chairCount) && room.chairCount >= 1 && room.chairCount <= 6;
        } else if (k == "password") {
            // The client refuses room passwords that are empty, longer than 32 characters or hold a
            // space, so no player could ever type another one.
            ok = !v.empty() && wire::toUtf16(v).size() <= 32;
            room.password = v;
        } else {
            error = "unknown room field " + k;
            return false;
        }
        if (!ok) {
            // The password stays out of error lines, which end up in logs.
            error = k == "password" ? "bad room password (1 to 32 characters)" : "bad room value " + item;
            return false;
        }
    }
    // Port 0 stands for a port that was never given, which is why the field itself refuses 0 as
    // well. The check waits for the end of the loop because the fields come in any order.
    if (room.port == 0) {
        error = "room without port";
        return false;
    }
    // A password locks the room; a locked room without one lets nobody in (its game service says so).
    if (!room.password.empty()) room.locked = true;
    return true;
}

// Each false return adds exactly one entry to errors. loadText depends on that when it puts the
// file name and line number in front of the last entry.
bool ServerSettings::set(const std::string& key, const std::string& value) {
    const Entry* e = find(key);
    if (!e) {
        errors.push_back("unknown key \"" + key + "\"");
        return false;
    }
    std::string why;
    if (e->apply(*this, value, why)) return true;
    // A secret's value is left out of the message. The value of room is left out too, as it can
    // hold a password; the text from parseRoom stands alone there.
    if (e->secret)
        errors.push_back(key + " refused (value not shown): " + why);
    else if (key == "room")
        errors.push_back(why);
    else
        errors.push_back(key + " \"" + value + "\" refused: " + why);
    return false;
}

bool ServerSettings::loadFile(const std::string& path) {
    std::string text;
    if (!eng::readTextFile(path, text)) {
        errors.push_back("cannot read " + path);
        return false;
    }
    // _baseDir has to be in place before loadText, because path settings are resolved while the
    // lines are applied. "conf/server.cfg" gives "conf", "server.cfg" gives "." and "/server.cfg"
    // gives "/"; the cut alone would leave that last one empty, which resolve takes to mean that
    // there is no base.
    const size_t slash = path.find_last_of('/');
    _baseDir = slash == std::string::npos ? "." : path.substr(0, slash);
    if (_baseDir.empty()) _baseDir = "/";
    return loadText(text, path);
}

bool ServerSettings::loadText(const std::string& text, const std::string& name) {
    auto where = [&](int line) { return name + ":" + std::to_string(line) + ": "; };
    return eng::readSettingLines(
        text,
        [&](const std::string& key, const std::string& value, int line) {
            if (set(key, value)) return true;
            errors.back() = where(line) + errors.back();
            return false;
        },
        [&](int line) { errors.push_back(where(line) + "no '='"); });
}

} // namespace server
