// Textures by file, loaded once. Synchronous loads decode at once; asynchronous loads decode on a
// worker thread (in a page, one picture per frame on the page's event loop) and report on the main
// thread, at the start of a frame, in the order they were asked.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace eng {

class Image;
class Texture2D;

class TextureCache {
public:
    static TextureCache* getInstance();
    // Stops the worker and drops every texture (end of process, tests).
    static void destroyInstance();
    ~TextureCache();

    // The cached texture or a newly loaded one; nullptr (and a log line) for a missing or broken file.
    Texture2D* addImage(const std::string& path);
    // A texture made from the image, cached under `key` (replacing nothing already there).
    Texture2D* addImage(Image* image, const std::string& key);
    // `callback` runs on the main thread with the texture, or nullptr when the file is missing or
    // broken. Callbacks run in request order, also for files already cached.
    void addImageAsync(const std::string& path, std::function<void(Texture2D*)> callback);
    // Forgets the callbacks of pending requests for `path` (the pictures are still loaded).
    void unbindImageAsync(const std::string& path);
    void unbindAllImageAsync();
    // On: asynchronous loads decode at once on the calling thread; their callbacks still run at the
    // start of the next frame, in order. A recorded run and its replay need them at the same frame.
    void setDecodeAtOnce(bool on) { _decodeAtOnce = on; }
    // Requests whose callback has not run yet.
    size_t pendingAsyncCount() const;
    // Pictures of every cache still waiting for or in the loader thread (those decoded and waiting
    // for the main thread are not counted): a harness waits for none before the next frame.
    static size_t decodingEverywhere();

    Texture2D* getTextureForKey(const std::string& key) const;
    // Drops textures that nobody but the cache holds, and hands the freed memory back to the system.
    void removeUnusedTextures();
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    size_t getTextureCount() const { return _textures.size(); }

    struct Request;

private:
    TextureCache();
    void workerLoop();
#ifdef __EMSCRIPTEN__
    void decodeNextLater();
#endif
    void deliver();
    std::string keyFor(const std::string& path) const;

    std::map<std::string, Texture2D*> _textures;

    // Worker side.
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::shared_ptr<Request>> _todo;
    bool _quit = false;
    std::thread _worker;
    // Main side: requests in order; the front ones are delivered as soon as they are decoded.
    std::deque<std::shared_ptr<Request>> _inOrder;
    bool _decodeAtOnce = false;
};

} // namespace eng
