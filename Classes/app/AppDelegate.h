// The application delegate: what the process does when it starts, goes to the background, comes back,
// and when the host decides that a stay in the background has ended the online session.
#pragma once

#include <functional>
#include <string>

#include "engine/base/Types.h"
#include "engine/platform/GLView.h"

// The game's name, the title of its window.
inline constexpr const char* kGameTitle = "Fishing";

class AppDelegate {
public:
    enum class TargetPlatform { IPad, IPhone, Android };
    // Linux follows the phone rules of Android.
    static constexpr TargetPlatform kTargetPlatform = TargetPlatform::Android;

    // Makes the drawing surface when the engine has none yet; the default is a window-less surface.
    using SurfaceFactory = std::function<eng::GLView*(const std::string& title)>;

    AppDelegate();
    virtual ~AppDelegate();
    // Runs once when the engine is ready: surface, design resolution, frame interval, first scene,
    // saved settings, background music. Always true.
    virtual bool applicationDidFinishLaunching();
    // The frame loop and the music stop; the network marks what arrives meanwhile.
    virtual void applicationDidEnterBackground();
    virtual void applicationWillEnterForeground();
    // Ends the online session and returns to the login scene without a popup.
    virtual void backruntimeover();

    // The surface attributes asked for before the surface is made: RGBA 8888, depth 24, stencil 8.
    virtual void initGLContextAttrs();

    void setSurfaceFactory(SurfaceFactory factory) { _surfaceFactory = std::move(factory); }
    // How the design area meets the surface: no-border (the phone's way, the default) fills it and
    // cuts what overflows; a desktop window that the player resizes keeps the whole area in view
    // (show-all, with bars where the aspects differ).
    void setResolutionPolicy(eng::ResolutionPolicy policy) { _policy = policy; }

    // The design resolution for a window of w x h pixels on the platform.
    static eng::Size designResolutionSize(TargetPlatform platform, float w, float h);

    // What backruntimeover sends for a player seated in a running game: the stand-up request of the own
    // seat (NetworkMgr::sendLeaveGame) unless replaced; null puts that one back.
    static void setLeaveGameSender(std::function<void()> sender);

private:
    SurfaceFactory _surfaceFactory;
    eng::ResolutionPolicy _policy = eng::ResolutionPolicy::NO_BORDER;
};
