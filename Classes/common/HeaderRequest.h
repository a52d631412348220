// A player's avatar: a sprite that shows a system face cut from the face sheet at once and, for a
// custom face or a platform avatar, fills itself in when the download arrives. Downloaded pictures go
// to the session's face picture cache under the user ID, so a later avatar of the same user needs no
// download. Every avatar is 48 x 48 pixels, scaled to the head size.
//
// A request retains its avatar until the reply has been handled, so a reply that comes after the
// screen has gone (or the user has left the table) updates a detached sprite and never a freed one.
// Replies that are not the expected picture (an error status, an empty body, a text page, a broken
// picture) leave the placeholder, cache nothing and give one log line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/2d/Sprite.h"

namespace eng {
class HttpClient;
class HttpResponse;
class Texture2D;
} // namespace eng
struct GifFileType;

class HeaderRequest : public eng::Sprite {
public:
    static constexpr const char* kFaceSheet = "login_res/register_head_test.png";
    static constexpr int kFaceSide = 48;
    // The body of a custom face: 48 x 48 pixels of blue, green, red and an unused byte.
    static constexpr size_t kCustomFaceBytes = kFaceSide * kFaceSide * 4;
    // Decoded pictures larger than this on either edge are refused before any pixel is decoded: an
    // avatar needs far less, and a forged header must not make the client allocate gigabytes.
    static constexpr int kMaxPictureEdge = 2048;

    // A system face (custom face ID 0) or a custom face downloaded from the operator's web server.
    static HeaderRequest* createwithFaceID(uint16_t faceID, uint16_t customFaceID, uint32_t userID);
    // A platform login's avatar picture at `address`.
    static HeaderRequest* createwithUrl(const std::string& address, uint32_t userID);

    bool initwithFaceID(uint16_t faceID, uint16_t customFaceID, uint32_t userID);
    bool initwithUrl(const std::string& address, uint32_t userID);

    // The edge length the avatar is shown at (the sprite's scale is size / 48).
    void setHeadSize(float size);
    float getHeadSize() const { return m_headSize; }
    uint32_t getUserID() const { return m_userID; }

    // Start the downloads; their completions run on the main thread.
    void FaceRequest(uint16_t customFaceID, uint32_t userID);
    void ThirdRequest(const std::string& address);
    void FaceRequestCallback(eng::HttpClient* client, eng::HttpResponse* response);
    void ThirdRequestCallback(eng::HttpClient* client, eng::HttpResponse* response);

    // A texture (autoreleased) from a PNG, JPEG or GIF file in memory, told apart by its first bytes;
    // null with a log line for anything else or a picture that does not decode.
    static eng::Texture2D* CreatewithImageData(const uint8_t* bytes, size_t length);
    // Image `index` of a GIF file as RGBA pixels of the logical screen's size: the image sits at its
    // offset on a transparent screen, clipped to it. Empty (with a log line) when the file does not
    // decode or has no such image.
    static std::vector<uint8_t> DecodeMemoryGIF(const uint8_t* bytes, size_t length, int& width, int& height,
                                                int index);
    // giflib's read callback over the memory block that DecodeMemoryGIF opened.
    static int memReadFuncGif(GifFileType* gif, unsigned char* buffer, int count);

    // The rectangle of face `faceID` on the face sheet (origin at the top left).
    static eng::Rect faceRect(int faceID);
    // "%s/CustomFace.aspx?UserID=%u&CustomID=%hu" on the web base URL.
    static std::string customFaceUrl(const std::string& base, uint32_t userID, uint16_t customFaceID);

private:
    using Completion = void (HeaderRequest::*)(eng::HttpClient*, eng::HttpResponse*);
    // GET with this avatar retained until `done` has run on the main thread.
    void download(const std::string& url, Completion done);
    // True for a 2xx reply; otherwise one log line naming `what` was not fetched.
    bool arrived(const eng::HttpResponse* response, const char* what) const;
    // Shows face `faceID` of the sheet; face 0 for a number the sheet does not hold.
    void showSystemFace(int faceID);
    // Shows a whole 48 x 48 picture and caches it for this avatar's user.
    void showDownloaded(eng::Texture2D* texture);

    float m_headSize = kFaceSide;
    uint32_t m_userID = 0;
};
