/*
 * Keeps one counted reference to each texture in a map, keyed by full path or by a caller's own
 * key. An asynchronous request sits in two queues: _todo hands it to the decoder, while _inOrder
 * stays on the main thread and fixes the order of callbacks. The decoder fills in the request
 * under the mutex and posts a call to deliver, which makes the textures and runs the callbacks.
 * The map and _inOrder are used without a lock, so the methods that touch them belong on the main
 * thread.
 */
#include "engine/renderer/TextureCache.h"

#include <atomic>
#include <fstream>
#include <iterator>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"

namespace eng {

// Shared by both queues and the decoder, so it lives until the last of them lets go. The main
// thread may read the decoded fields once it has seen ready under the mutex, as the decoder does
// not touch them after that.
struct TextureCache::Request {
    std::string path; // as asked
    std::string key;  // full path, "" when not found
    std::function<void(Texture2D*)> callback;
    // Cleared by unbinding: the picture still enters the cache, but the callback is skipped.
    bool bound = true;
    // Written by the worker under the cache mutex.
    bool ready = false;
    bool failed = false;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    std::string error;
};

namespace {
TextureCache* s_instance = nullptr;
// Pictures handed to a loader thread and not decoded yet, over every cache.
std::atomic<size_t> g_decoding{0};
// Hand-overs to the main thread check this so that a destroyed cache is never touched.
std::shared_ptr<int> s_alive;

// An unreadable file gives an empty vector, which Image::decode then rejects as too short.
std::vector<uint8_t> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Reads and decodes the request's file, then fills it in under `mutex`.
void decode(TextureCache::Request& req, std::mutex& mutex, std::weak_ptr<int>& alive) {
    std::vector<uint8_t> bytes = readWholeFile(req.key);
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    std::string error;
    // Reading and decoding run before the lock is taken, so the main thread can go on queueing
    // requests meanwhile.
    bool ok = Image::decode(bytes.data(), bytes.size(), rgba, w, h, error);
    std::lock_guard<std::mutex> lock(mutex);
    req.pixels = std::move(rgba);
    req.width = w;
    req.height = h;
    req.failed = !ok;
    req.error = error;
    req.ready = true;
    // A weak pointer does not keep the token alive, so once destroyInstance resets it, a call
    // still waiting for the main thread finds it expired. Checking s_instance alone would not do,
    // as a new cache may have been created since.
    alive = s_alive;
}

} // namespace

TextureCache* TextureCache::getInstance() {
    if (!s_instance) {
        s_instance = new TextureCache();
        s_alive = std::make_shared<int>(0);
    }
    return s_instance;
}

void TextureCache::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
    s_alive.reset();
}

TextureCache::TextureCache() {
#ifndef __EMSCRIPTEN__
    _worker = std::thread([this] { workerLoop(); });
#endif
}

TextureCache::~TextureCache() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Set under the mutex so that the worker cannot miss it between testing its condition and
        // going to sleep.
        _quit = true;
    }
    _wake.notify_all();
    if (_worker.joinable()) _worker.join();
    // Requests still queued will never be decoded, so they leave the global count here. The one
    // the worker was busy with has already taken itself off before the join returned.
    g_decoding.fetch_sub(_todo.size(), std::memory_order_acq_rel);
    _todo.clear();
    removeAllTextures();
}

std::string TextureCache::keyFor(const std::string& path) const {
    return FileUtils::getInstance()->fullPathForFilename(path);
}

// Tries the path as given, then the full path, so two spellings of one file share a texture. It
// does not wait for asynchronous requests for the same file; deliver later finds this texture and
// uses it.
Texture2D* TextureCache::addImage(const std::string& path) {
    // Textures made from images are cached under their own key, which is no file.
    if (auto it = _textures.find(path); it != _textures.end()) return it->second;
    std::string key = keyFor(path);
    if (key.empty()) {
        log(Warn, "TextureCache", "no picture \"%s\"", path.c_str());
        return nullptr;
    }
    if (auto it = _textures.find(key); it != _textures.end()) return it->second;
    std::vector<uint8_t> bytes = readWholeFile(key);
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    std::string error;
    if (!Image::decode(bytes.data(), bytes.size(), rgba, w, h, error)) {
        log(Warn, "TextureCache", "cannot decode \"%s\": %s", path.c_str(), error.c_str());
        return nullptr;
    }
    auto* t = new Texture2D();
    t->initWithPixels(std::move(rgba), w, h);
    t->setPath(key);
    // Lets the texture drop its decoded pixels and read them from the file again. Textures made
    // from an Image get no source file, as their key need not name one.
    t->setSourceFile(key);
    _textures[key] = t; // the cache's reference
    return t;
}

// An existing entry wins and the image is then ignored, even an empty or null one.
Texture2D* TextureCache::addImage(Image* image, const std::string& key) {
    if (auto it = _textures.find(key); it != _textures.end()) return it->second;
    if (!image || image->isEmpty()) {
        log(Warn, "TextureCache", "empty image for \"%s\"", key.c_str());
        return nullptr;
    }
    auto* t = new Texture2D();
    t->initWithImage(image);
    t->setPath(key);
    _textures[key] = t;
    return t;
}

void TextureCache::addImageAsync(const std::string& path, std::function<void(Texture2D*)> callback) {
    auto req = std::make_shared<Request>();
    req->path = path;
    req->key = keyFor(path);
    req->callback = std::move(callback);
    // Queued before anything is decoded, since this position alone decides when the callback runs.
    _inOrder.push_back(req);
    // Only the cache is checked, not the pending requests: two requests for one new file both
    // decode, and deliver uses the first result for both.
    bool toDecode = !req->key.empty() && !_textures.count(req->key);
    std::weak_ptr<int> alive = s_alive;
    if (toDecode && _decodeAtOnce) {
        decode(*req, _mutex, alive);
        toDecode = false;
        // The callback is posted even though the pixels are ready, so it never runs inside
        // addImageAsync.
        Director::getInstance()->getScheduler()->performFunctionInMainThread([alive] {
            if (alive.lock() && s_instance) s_instance->deliver();
        });
    } else if (toDecode) {
        std::lock_guard<std::mutex> lock(_mutex);
        _todo.push_back(req);
        g_decoding.fetch_add(1, std::memory_order_acq_rel);
#ifdef __EMSCRIPTEN__
        // A page has no loader thread: the frames decode the queue, one picture each.
        if (_todo.size() == 1) decodeNextLater();
#endif
    } else {
        // Nothing to decode, but the callback still waits for the requests before it.
        req->ready = true;
        // With nothing to decode, an empty key is the only failure; otherwise the texture was in
        // the cache when asked for.
        req->failed = req->key.empty();
        if (req->failed) req->error = "no such file";
        Director::getInstance()->getScheduler()->performFunctionInMainThread([alive] {
            if (alive.lock() && s_instance) s_instance->deliver();
        });
    }
    if (toDecode) _wake.notify_one();
}

void TextureCache::workerLoop() {
    for (;;) {
        std::shared_ptr<Request> req;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [this] { return _quit || !_todo.empty(); });
            // Tested before the queue, so shutting down does not wait for the remaining pictures
            // to be decoded.
            if (_quit) return;
            req = _todo.front();
            _todo.pop_front();
        }
        std::weak_ptr<int> alive;
        decode(*req, _mutex, alive);
        // Lowered only after decode has marked the request ready, so a count of zero means no
        // result is still on its way.
        g_decoding.fetch_sub(1, std::memory_order_acq_rel);
        Director::getInstance()->getScheduler()->performFunctionInMainThread([alive] {
            if (alive.lock() && s_instance) s_instance->deliver();
        });
    }
}

#ifdef __EMSCRIPTEN__
// Decodes one queued picture per posted call and posts the next while any remain. addImageAsync
// starts the chain only when the queue grows from empty to one, so a single chain runs at a time.
void TextureCache::decodeNextLater() {
    std::weak_ptr<int> alive = s_alive;
    Director::getInstance()->getScheduler()->performFunctionInMainThread([alive] {
        if (!alive.lock() || !s_instance) return;
        TextureCache* self = s_instance;
        if (self->_todo.empty()) return;
        std::shared_ptr<Request> req = self->_todo.front();
        self->_todo.pop_front();
        std::weak_ptr<int> unused;
        decode(*req, self->_mutex, unused);
        g_decoding.fetch_sub(1, std::memory_order_acq_rel);
        // Comes before deliver because a callback may queue a picture into the emptied queue and
        // start a chain itself; testing afterwards would start a second one.
        if (!self->_todo.empty()) self->decodeNextLater();
        self->deliver();
    });
}
#endif

// Works from the front and stops at the first request not yet decoded. If A, B and C were asked
// for and B finishes first, nothing is delivered; when A finishes, A and B go out together and C
// waits for its own call.
void TextureCache::deliver() {
    while (!_inOrder.empty()) {
        std::shared_ptr<Request> req = _inOrder.front();
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (!req->ready) return;
        }
        // Removed before the callback runs, so a callback that asks for more pictures finds the
        // queue consistent and this request is not handled twice.
        _inOrder.pop_front();
        Texture2D* tex = nullptr;
        // The file may have been cached since it was asked for, by addImage or an earlier
        // duplicate; that texture is used and the new pixels are dropped.
        if (auto it = _textures.find(req->key); !req->key.empty() && it != _textures.end()) {
            tex = it->second;
        } else if (req->failed || req->pixels.empty()) {
            log(Warn, "TextureCache", "cannot load \"%s\": %s", req->path.c_str(), req->error.c_str());
        } else {
            tex = new Texture2D();
            tex->initWithPixels(std::move(req->pixels), req->width, req->height);
            tex->setPath(req->key);
            tex->setSourceFile(req->key);
            _textures[req->key] = tex;
        }
        if (req->bound && req->callback) {
            // Keep the texture alive through the callback even if it empties the cache.
            RefPtr<Texture2D> hold(tex);
            auto cb = std::move(req->callback);
            cb(tex);
        }
    }
}

// Compares the path as it was asked for, not the full path, so another spelling of the same file
// stays bound.
void TextureCache::unbindImageAsync(const std::string& path) {
    for (auto& r : _inOrder)
        if (r->path == path) r->bound = false;
}

void TextureCache::unbindAllImageAsync() {
    for (auto& r : _inOrder)
        r->bound = false;
}

size_t TextureCache::decodingEverywhere() {
    return g_decoding.load(std::memory_order_acquire);
}

size_t TextureCache::pendingAsyncCount() const {
    return _inOrder.size();
}

// Looks up the key as given first, which finds textures made from images, then as a file through
// the search paths. It never loads anything.
Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
    if (auto it = _textures.find(key); it != _textures.end()) return it->second;
    std::string full = keyFor(key);
    if (auto it = _textures.find(full); !full.empty() && it != _textures.end()) return it->second;
    return nullptr;
}

void TextureCache::removeUnusedTextures() {
    bool removed = false;
    for (auto it = _textures.begin(); it != _textures.end();) {
        // A count of 1 is the cache's own reference, so nobody else holds the texture.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = _textures.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
#if defined(__GLIBC__)
    // Pictures are the largest blocks there are; glibc keeps freed ones of up to 32 MiB in its heap for
    // the next allocations instead of handing them back, several MiB of a game that nothing uses.
    if (removed) malloc_trim(0);
#else
    (void)removed;
#endif
}

// Searches by pointer, so the key need not be known. Only the cache's reference goes; a texture
// held elsewhere lives on, and a later addImage of its file loads a second one.
void TextureCache::removeTexture(Texture2D* texture) {
    for (auto it = _textures.begin(); it != _textures.end(); ++it) {
        if (it->second == texture) {
            it->second->release();
            _textures.erase(it);
            return;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& key) {
    auto it = _textures.find(key);
    if (it == _textures.end()) it = _textures.find(keyFor(key));
    if (it == _textures.end()) return;
    it->second->release();
    _textures.erase(it);
}

void TextureCache::removeAllTextures() {
    // The map is emptied before the first release, so anything that runs as a texture is destroyed
    // sees an empty cache rather than pointers to freed textures.
    auto all = std::move(_textures);
    _textures.clear();
    for (auto& [k, t] : all)
        t->release();
}

} // namespace eng
