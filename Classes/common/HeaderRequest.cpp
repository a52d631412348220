/*
 * Gives an avatar sprite a picture at once and replaces it when a download succeeds. A custom face
 * or platform picture is looked up in the session's cache first and requested only on a miss.
 * Custom faces arrive as raw pixels and become a texture directly; platform pictures are
 * recognised by their first bytes, checked for size, decoded and redrawn at avatar size. Both
 * paths end in showDownloaded, which caches under m_userID, so that field must be set before a
 * request starts. A step that fails returns early and leaves the placeholder standing.
 */
#include "common/HeaderRequest.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/LoginRequests.h"
#include "app/Settings.h"
#include "engine/2d/RenderTexture.h"
#include "engine/base/Log.h"
#include "engine/network/HttpClient.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace {

// The memory block giflib reads from.
struct GifMemory {
    // Borrowed from the caller, so the bytes must outlive the decoding.
    const uint8_t* data;
    size_t length;
    // Stays within `length`, because memReadFuncGif copies no more than what is left; the
    // subtraction there relies on it.
    size_t position;
};

enum class PictureKind { Unknown, TextPage, Gif, Png, Jpeg };

PictureKind pictureKind(const uint8_t* b, size_t n) {
    // The three-byte comparisons below need this much input; the longer PNG signature checks its
    // own length.
    if (n < 3) return PictureKind::Unknown;
    if (std::memcmp(b, "<!D", 3) == 0 || std::memcmp(b, "\r\n<", 3) == 0) return PictureKind::TextPage;
    if (std::memcmp(b, "GIF", 3) == 0) return PictureKind::Gif;
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (n >= 8 && std::memcmp(b, png, 8) == 0) return PictureKind::Png;
    if (b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff) return PictureKind::Jpeg;
    return PictureKind::Unknown;
}

// Reads the most significant byte first: 0x01 0x2c gives 300. The result holds at most four bytes.
uint32_t bigEndian(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The size a PNG announces in its header chunk, which must come first.
bool pngSize(const uint8_t* b, size_t n, uint32_t& w, uint32_t& h) {
    // 24 bytes cover the signature (8), the chunk length (4), the chunk name (4), the width (4)
    // and the height (4), which gives the offsets 12, 16 and 20.
    if (n < 24 || std::memcmp(b + 12, "IHDR", 4) != 0) return false;
    w = bigEndian(b + 16, 4);
    h = bigEndian(b + 20, 4);
    return true;
}

// The size in the first frame header of a JPEG, found by walking the segments before it.
bool jpegSize(const uint8_t* b, size_t n, uint32_t& w, uint32_t& h) {
    // Starts behind the two-byte start marker that pictureKind has already matched.
    size_t at = 2;
    // A step needs the 0xff, the marker and two length bytes. A file cut before its frame header
    // ends the loop and counts as unreadable.
    while (at + 4 <= n) {
        if (b[at] != 0xff) return false;
        const uint8_t marker = b[at + 1];
        if (marker == 0xff) { // fill byte
            // Moves by one byte only, since the second 0xff may itself introduce the marker.
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) { // no length
            at += 2;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda) return false; // image end or scan before any frame
        // The length counts its own two bytes but not the marker, so less than 2 is malformed and
        // the step below adds 2: a segment at 2 with length 16 is followed by one at 20.
        const size_t length = bigEndian(b + at + 2, 2);
        if (length < 2) return false;
        // 0xc0 to 0xcf are frame headers except for three: 0xc4 holds Huffman tables, 0xc8 is
        // reserved and 0xcc sets arithmetic coding. Taking one of those for a frame would read a
        // size from unrelated bytes.
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            // The seven bytes are the length (2), the sample precision (1), the height (2) and the
            // width (2); the width ends at offset 9 from the marker. Height comes before width in
            // the file.
            if (length < 7 || at + 9 > n) return false;
            h = bigEndian(b + at + 5, 2);
            w = bigEndian(b + at + 7, 2);
            return true;
        }
        at += 2 + length;
    }
    return false;
}

const char* gifError(int code) {
    // giflib returns null for a code it does not know, and the result goes into a "%s".
    const char* text = GifErrorString(code);
    return text ? text : "unknown error";
}

// Reads the code blocks of an image that is not wanted.
bool skipImageData(GifFileType* gif) {
    // giflib reads strictly forwards, so even an unwanted image must be consumed before the next
    // record can be read. A null block marks the end of the data.
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
    while (block)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

bool skipExtension(GifFileType* gif) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    // An extension without data gives a null block at once, and the loop is then skipped.
    while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

// Decodes the image whose descriptor has just been read onto the screen buffer. Interlaced images are
// read in their four passes so that rows land in display order.
bool drawGifImage(GifFileType* gif, std::vector<uint8_t>& screen, int screenW, int screenH,
                  const char*& why) {
    const GifImageDesc& d = gif->Image;
    // The image's size is stored separately from the screen's, so the screen check in
    // DecodeMemoryGIF does not cover it, and the row buffer below is allocated from it.
    if (d.Width <= 0 || d.Height <= 0 || d.Width > HeaderRequest::kMaxPictureEdge ||
        d.Height > HeaderRequest::kMaxPictureEdge) {
        why = "image size out of range";
        return false;
    }
    // An image's own colour map takes precedence over the one shared by the file.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0) {
        why = "no colour map";
        return false;
    }
    std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
    // Clips to the screen: an image 4 wide at Left 3 on a screen 5 wide paints columns 3 and 4.
    // Pixels that are not painted keep the zero alpha of the empty screen.
    auto putRow = [&](int row) {
        const int y = d.Top + row;
        if (y < 0 || y >= screenH) return;
        for (int x = 0; x < d.Width; ++x) {
            const int sx = d.Left + x;
            if (sx >= screenW) break;
            // A colour index past the map (the code size allows more colours than the map has) stays
            // transparent rather than reading past the map.
            if (line[x] >= map->ColorCount) continue;
            const GifColorType& c = map->Colors[line[x]];
            uint8_t* px = screen.data() + (static_cast<size_t>(y) * screenW + sx) * 4;
            px[0] = c.Red;
            px[1] = c.Green;
            px[2] = c.Blue;
            px[3] = 255;
        }
    };
    if (d.Interlace) {
        // For an image 10 rows high the passes read rows 0 and 8, then 4, then 2 and 6, then 1, 3,
        // 5, 7 and 9.
        static const int offsets[4] = {0, 4, 2, 1}, jumps[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int row = offsets[pass]; row < d.Height; row += jumps[pass]) {
                if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) {
                    why = gifError(gif->Error);
                    return false;
                }
                putRow(row);
            }
    } else {
        // Rows outside the screen are read too, because the decoder delivers them in sequence;
        // putRow discards them.
        for (int row = 0; row < d.Height; ++row) {
            if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) {
                why = gifError(gif->Error);
                return false;
            }
            putRow(row);
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- creation

HeaderRequest* HeaderRequest::createwithFaceID(uint16_t faceID, uint16_t customFaceID, uint32_t userID) {
    auto* head = new HeaderRequest();
    // The result is not checked because both init methods return true on each of their paths.
    head->initwithFaceID(faceID, customFaceID, userID);
    head->autorelease();
    return head;
}

HeaderRequest* HeaderRequest::createwithUrl(const std::string& address, uint32_t userID) {
    auto* head = new HeaderRequest();
    head->initwithUrl(address, userID);
    head->autorelease();
    return head;
}

bool HeaderRequest::initwithFaceID(uint16_t faceID, uint16_t customFaceID, uint32_t userID) {
    Sprite::init();
    // Set before any request, since the completion uses it for its log lines, the cache key and
    // the test for the player's own avatar.
    m_userID = userID;
    if (customFaceID != 0) {
        if (eng::Texture2D* cached = HallDataMgr::getInstance()->getHeadTexture(userID)) {
            setTexture(cached);
            return true;
        }
        FaceRequest(customFaceID, userID);
        // With a custom face the given system face is dropped, and face 0 stands in until the
        // picture arrives, or for good if it does not.
        faceID = 0;
    }
    showSystemFace(faceID);
    return true;
}

bool HeaderRequest::initwithUrl(const std::string& address, uint32_t userID) {
    Sprite::init();
    m_userID = userID;
    if (eng::Texture2D* cached = HallDataMgr::getInstance()->getHeadTexture(userID)) {
        setTexture(cached);
        return true;
    }
    ThirdRequest(address);
    showSystemFace(0);
    return true;
}

void HeaderRequest::setHeadSize(float size) {
    m_headSize = size;
    // Only the scale changes, the content stays 48 x 48: a size of 96 gives scale 2.
    setScale(size / kFaceSide);
}

eng::Rect HeaderRequest::faceRect(int faceID) {
    // The sheet has 20 faces to a row and rows start 96 pixels apart, although a face is 48 high.
    // Face 45 is column 5 of row 2, at x 240 and y 192.
    return eng::Rect(static_cast<float>((faceID % 20) * kFaceSide), static_cast<float>((faceID / 20) * 96),
                     kFaceSide, kFaceSide);
}

std::string HeaderRequest::customFaceUrl(const std::string& base, uint32_t userID, uint16_t customFaceID) {
    // The numbers take at most 30 characters.
    std::vector<char> url(base.size() + 64);
    // The fixed text takes 34 characters, the two numbers up to 10 and 5, and the terminator 1, so
    // 50 of the 64 extra bytes are enough.
    std::snprintf(url.data(), url.size(), "%s/CustomFace.aspx?UserID=%u&CustomID=%hu", base.c_str(), userID,
                  customFaceID);
    return url.data();
}

void HeaderRequest::showSystemFace(int faceID) {
    eng::Texture2D* sheet = eng::TextureCache::getInstance()->addImage(kFaceSheet);
    if (!sheet) {
        // Nothing to cut from: keep an empty face of the right size so that layouts still hold.
        setTexture(nullptr);
        setContentSize(eng::Size(kFaceSide, kFaceSide));
        return;
    }
    eng::Rect rect = faceRect(faceID);
    if (rect.getMaxX() > sheet->getPixelsWide() || rect.getMaxY() > sheet->getPixelsHigh()) {
        eng::log(eng::Warn, "avatar", "face %d is not on the face sheet, showing face 0", faceID);
        rect = faceRect(0);
        // A sheet smaller than one face would put even face 0 over the edge, so the rectangle
        // shrinks to what exists.
        rect.size.width = std::min<float>(rect.size.width, sheet->getPixelsWide());
        rect.size.height = std::min<float>(rect.size.height, sheet->getPixelsHigh());
    }
    setTexture(sheet);
    setTextureRect(rect);
}

void HeaderRequest::showDownloaded(eng::Texture2D* texture) {
    setTexture(texture);
    HallDataMgr::getInstance()->setHeadTexture(m_userID, texture);
}

// ---------------------------------------------------------------- downloads

void HeaderRequest::FaceRequest(uint16_t customFaceID, uint32_t userID) {
    download(customFaceUrl(Settings::getInstance()->webBaseUrl, userID, customFaceID),
             &HeaderRequest::FaceRequestCallback);
}

void HeaderRequest::ThirdRequest(const std::string& address) {
    download(address, &HeaderRequest::ThirdRequestCallback);
}

// `done` is a pointer to a member function, which lets both kinds of download share the request
// setup and differ only in how the reply is handled.
void HeaderRequest::download(const std::string& url, Completion done) {
    eng::HttpRequest request;
    request.setUrl(url);
    request.setRequestType(eng::HttpRequest::Type::GET);
    // The callback below captures a bare `this`; being the request's owner is what keeps the
    // avatar alive until the reply has been handled.
    request.setOwner(this);
    request.setResponseCallback([this, done](eng::HttpClient* client, eng::HttpResponse* response) {
        (this->*done)(client, response);
    });
    eng::HttpClient::getInstance()->send(std::move(request));
}

bool HeaderRequest::arrived(const eng::HttpResponse* response, const char* what) const {
    if (response && response->isSucceed()) return true;
    // A missing response is logged as status 0 with no error text.
    eng::log(eng::Warn, "avatar", "%s of user %u not fetched (status %ld) %s", what, m_userID,
             response ? response->getResponseCode() : 0L, response ? response->getErrorBuffer().c_str() : "");
    return false;
}

void HeaderRequest::FaceRequestCallback(eng::HttpClient*, eng::HttpResponse* response) {
    if (!arrived(response, "custom face")) return;
    const std::vector<char>& body = response->getResponseData();
    // Anything but the uploaded format (a text page, a cut reply) would show as noise.
    if (body.size() != kCustomFaceBytes) {
        eng::log(eng::Warn, "avatar", "custom face of user %u is %zu bytes, %zu expected", m_userID,
                 body.size(), kCustomFaceBytes);
        return;
    }
    std::vector<uint8_t> rgba(body.size());
    // Swaps blue and red and makes each pixel opaque, since the fourth byte carries no alpha: 10
    // 20 30 00 becomes 30 20 10 ff in hexadecimal.
    for (size_t i = 0; i + 4 <= body.size(); i += 4) {
        rgba[i] = static_cast<uint8_t>(body[i + 2]);
        rgba[i + 1] = static_cast<uint8_t>(body[i + 1]);
        rgba[i + 2] = static_cast<uint8_t>(body[i]);
        rgba[i + 3] = 255;
    }
    auto* texture = new eng::Texture2D();
    texture->autorelease();
    if (!texture->initWithData(rgba.data(), rgba.size(), eng::PixelFormat::RGBA8888, kFaceSide, kFaceSide,
                               eng::Size(kFaceSide, kFaceSide)))
        return;
    showDownloaded(texture);
}

void HeaderRequest::ThirdRequestCallback(eng::HttpClient*, eng::HttpResponse* response) {
    if (!arrived(response, "picture")) return;
    const std::vector<char>& body = response->getResponseData();
    // An empty body may have a null data pointer, which CreatewithImageData treats as zero bytes.
    eng::Texture2D* picture = CreatewithImageData(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    if (!picture) return;

    // Scaled to the avatar's width from the lower left corner: a taller picture loses its top, a
    // wider one leaves the top transparent.
    eng::RenderTexture* target = eng::RenderTexture::create(kFaceSide, kFaceSide);
    if (!target) return;
    eng::Sprite* sprite = eng::Sprite::createWithTexture(picture);
    sprite->setAnchorPoint(eng::Vec2(0, 0));
    sprite->setPosition(eng::Vec2(0, 0));
    // A 96 x 120 picture is scaled by 0.5 to 48 x 60 and loses its top 12 rows; one of 96 x 48
    // becomes 48 x 24 and leaves the upper half clear.
    sprite->setScale(static_cast<float>(kFaceSide) / picture->getPixelsWide());
    target->beginWithClear(0, 0, 0, 0);
    target->drawNode(sprite);
    target->end();
    eng::Image* image = target->newImage(true);
    eng::Texture2D* face = image ? eng::Texture2D::createWithImage(image) : nullptr;
    // A missing image also gives a null face, so this one test covers both, and `image` can be
    // used below.
    if (!face) return;
    showDownloaded(face);

    // The platform avatar becomes the player's custom face; another user's picture is only shown.
    HallDataMgr* session = HallDataMgr::getInstance();
    // Without the test for 0, an avatar created without a user would match a session whose own ID
    // is still 0 and be uploaded.
    if (m_userID == 0 || m_userID != session->m_dwUserID) return;
    // A nonzero custom ID is what makes initwithFaceID choose the custom face over a system face.
    session->m_wCustomID = 1;
    LoginRequests::sendCustomFaceInfo(image);
}

// ---------------------------------------------------------------- decoding

eng::Texture2D* HeaderRequest::CreatewithImageData(const uint8_t* bytes, size_t length) {
    // With zero length a null pointer ends as Unknown and gets that log line, and no byte is read.
    if (!bytes) length = 0;
    uint32_t w = 0, h = 0;
    bool sized = false;
    eng::Image::Format format = eng::Image::Format::PNG;
    switch (pictureKind(bytes, length)) {
    case PictureKind::TextPage:
        eng::log(eng::Warn, "avatar", "a text page came instead of a picture (%zu bytes)", length);
        return nullptr;
    case PictureKind::Unknown:
        eng::log(eng::Warn, "avatar", "%zu bytes are not a PNG, JPEG or GIF picture", length);
        return nullptr;
    // Returns from within the switch: DecodeMemoryGIF applies the size limits itself and already
    // delivers RGBA pixels, so the header check and the image decoder below are not needed.
    case PictureKind::Gif: {
        int gw = 0, gh = 0;
        std::vector<uint8_t> pixels = DecodeMemoryGIF(bytes, length, gw, gh, 0);
        if (pixels.empty()) return nullptr;
        auto* texture = new eng::Texture2D();
        texture->autorelease();
        return texture->initWithPixels(std::move(pixels), gw, gh) ? texture : nullptr;
    }
    case PictureKind::Png:
        sized = pngSize(bytes, length, w, h);
        break;
    case PictureKind::Jpeg:
        sized = jpegSize(bytes, length, w, h);
        format = eng::Image::Format::JPEG;
        break;
    }
    if (!sized) {
        eng::log(eng::Warn, "avatar", "picture of %zu bytes has no readable header", length);
        return nullptr;
    }
    // Compared unsigned, because a PNG can announce up to 32 bits: 0xffffffff turned into an int
    // would be negative and slip under the limit.
    if (w == 0 || h == 0 || w > static_cast<uint32_t>(kMaxPictureEdge) ||
        h > static_cast<uint32_t>(kMaxPictureEdge)) {
        eng::log(eng::Warn, "avatar", "picture of %u x %u pixels refused", w, h);
        return nullptr;
    }
    eng::Image* image = eng::Image::create();
    if (!image->initWithImageData(bytes, length, format)) return nullptr;
    return eng::Texture2D::createWithImage(image);
}

int HeaderRequest::memReadFuncGif(GifFileType* gif, unsigned char* buffer, int count) {
    // UserData is the pointer that DecodeMemoryGIF passed to DGifOpen.
    auto* memory = static_cast<GifMemory*>(gif->UserData);
    if (!memory || count <= 0) return 0;
    // Near the end giflib gets fewer bytes than it asked for, which it takes as a read error: with
    // 100 bytes and position 90, a request for 20 returns 10.
    const size_t n = std::min(static_cast<size_t>(count), memory->length - memory->position);
    if (n > 0) std::memcpy(buffer, memory->data + memory->position, n);
    memory->position += n;
    return static_cast<int>(n);
}

std::vector<uint8_t> HeaderRequest::DecodeMemoryGIF(const uint8_t* bytes, size_t length, int& width,
                                                    int& height, int index) {
    // Both sizes stay zero on every failure; they are set only together with a finished picture.
    width = height = 0;
    if (!bytes || length == 0 || index < 0) {
        eng::log(eng::Warn, "avatar", "no GIF to decode");
        return {};
    }
    // Declared before the `gif` holder, so it is destroyed after it and the file is closed while
    // its source still exists.
    GifMemory memory{bytes, length, 0};
    int error = 0;
    GifFileType* opened = DGifOpen(&memory, memReadFuncGif, &error);
    if (!opened) {
        eng::log(eng::Warn, "avatar", "GIF does not open: %s", gifError(error));
        return {};
    }
    // Closes the file on every way out, including the early returns and the successful one inside
    // the loop.
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(opened, [](GifFileType* g) {
        int e = 0;
        DGifCloseFile(g, &e);
    });
    const int screenW = gif->SWidth, screenH = gif->SHeight;
    // Checked before the screen is allocated; at the limit it takes 2048 x 2048 x 4 bytes, 16 MiB.
    if (screenW <= 0 || screenH <= 0 || screenW > kMaxPictureEdge || screenH > kMaxPictureEdge) {
        eng::log(eng::Warn, "avatar", "GIF screen of %d x %d pixels refused", screenW, screenH);
        return {};
    }

    // Reads record by record up to the wanted image instead of slurping the whole file, so that no
    // image after it (nor one of a forged size) is ever allocated.
    int images = 0;
    const char* why = "unknown error";
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            why = gifError(gif->Error);
            break;
        }
        // The file ended before image `index` was reached.
        if (type == TERMINATE_RECORD_TYPE) {
            why = "no such image";
            break;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            if (!skipExtension(gif.get())) {
                why = gifError(gif->Error);
                break;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) {
            why = "unexpected record";
            break;
        }
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            why = gifError(gif->Error);
            break;
        }
        // Counts each image as its descriptor is read: for index 2, images 0 and 1 are skipped and
        // the third is drawn.
        if (images++ < index) {
            if (!skipImageData(gif.get())) {
                why = gifError(gif->Error);
                break;
            }
            continue;
        }
        // All zero is transparent, so whatever the image does not cover stays clear.
        std::vector<uint8_t> screen(static_cast<size_t>(screenW) * screenH * 4, 0);
        // A picture that breaks off halfway is dropped whole; drawGifImage has put the reason in
        // `why`.
        if (!drawGifImage(gif.get(), screen, screenW, screenH, why)) break;
        width = screenW;
        height = screenH;
        return screen;
    }
    // Every break above arrives here with its reason, so a failed read gives exactly one log line.
    eng::log(eng::Warn, "avatar", "GIF image %d of %zu bytes not decoded: %s", index, length, why);
    return {};
}
