// Serving a bound cpp-httplib server on a thread of its own.
#pragma once

#include <thread>

namespace httplib {
class Server;
}

namespace server {

// Starts `http` (already bound to its port) on `thread` and returns once it serves: a stop() before
// the listener runs would be lost and the join would hang. False when listening ended at once.
bool listenInBackground(httplib::Server& http, std::thread& thread);

} // namespace server
