// What the host application hands back to the client: platform login identities, the quit
// confirmation, the picked avatar and the shop's request for a fresh score. Every entry here runs on
// the main thread; post() hands a call over from any other thread.
//
// Sending the method login, uploading the avatar and refreshing the bottom bar belong to the network
// and lobby code, which install their handlers at start-up; an entry whose handler is missing logs
// that and does the rest of its work.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace HostCallbacks {

// Sent (an engine custom event) when the player chose to stay after the host asked about quitting.
constexpr const char* kQuitDeclinedEvent = "qvEvent_Quit_Declined";

// Avatar pictures from the host: 48 x 48 pixels of 4 bytes (R, G, B, A), rows top first.
constexpr size_t kAvatarBytes = 48 * 48 * 4;

struct Handlers {
    // NetworkMgr::sendMethodLogin(platform): 6 P360, 7 KQ, 2 Sina.
    std::function<void(int platform)> sendMethodLogin;
    // NetworkMgr::sendCustomFaceInfo(pixels) with kAvatarBytes bytes.
    std::function<void(const uint8_t* pixels)> sendCustomFace;
    // RoomBottomLayer::changeDou(value).
    std::function<void(int value)> changeDou;
};
void setHandlers(Handlers handlers);
Handlers& handlers();

// Runs `fn` on the main thread at the start of the next frame (thread-safe).
void post(std::function<void()> fn);

// P360 (login kind 6, platform 6) or KQ (login kind 5, platform 7): the player's identity from the
// host. The session takes it with the fixed method-login password, then the method login is sent.
void platformLoginResult(int platform, const std::string& account, const std::string& avatar,
                         const std::string& nickname, int gender);
// The Sina identity: the account is the user ID in decimal; platform 2, with a wait popup.
void sinaLoginSuccess(int64_t userID, const std::string& avatar, const std::string& nickname, uint8_t gender);
// The player confirmed quitting: the engine ends.
void quitConfirmed();
// The player stays: the screen that asked hears kQuitDeclinedEvent.
void quitDeclined();
// The picked avatar: the first kAvatarBytes bytes are sent and the picture path is kept in the
// session. A shorter picture is refused with a log line.
void userHeadChange(const std::vector<uint8_t>& pixels, const std::string& path);
// The shop asks the bottom bar for a fresh score (0: reopen the shop when it arrives).
void changeDou(int value);

} // namespace HostCallbacks
