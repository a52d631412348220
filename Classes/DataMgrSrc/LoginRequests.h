// The login-server requests built from the session and sent on the login-server connection. The
// account login and the registration go out on the connection the caller has just opened; the method
// login and the avatar upload open it themselves.
#pragma once

#include <cstdint>

#include "DataMgrSrc/LoginMessages.h"

namespace eng {
class Image;
}

namespace LoginRequests {

// The session's fields as the requests carry them.
loginmsg::RequestIdentity sessionIdentity();

// Opens the login-server connection (Socket_Once) at the configured address, unless one is open that
// the request can follow on.
void connectLoginServer();

void sendAccountLogin();
void sendRegister();
// Opens the connection, then sends LogonMethodRequest for the platform (2 Sina, 6 P360, 7 KQ).
void sendMethodLogin(int platform);
void sendVisitorLogin();
// The avatar upload from 48 x 48 RGBA pixels (9216 bytes) or from a picture of that size; each
// opens the connection itself.
void sendCustomFaceInfo(const uint8_t* pixels);
void sendCustomFaceInfo(const eng::Image* image);

// Routes the host application's platform-login and avatar callbacks to the senders above.
void installHostHandlers();

} // namespace LoginRequests
