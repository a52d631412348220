// The installation's machine ID: one random identifier made at the first need and kept in the
// writable directory ("machine.id"). The login server binds each login to it and takes the requests
// that move coins or touch personal data only with it, and gives a visitor his own account back by it,
// so it is a credential: it is never shown or logged.
#pragma once

#include <string>

// The identifier (32 upper-case hexadecimal digits), made and stored when there is none yet; empty,
// with a log line, when it can be neither read nor made.
std::string QVMachineId();
// A replayed run sends what the recorded installation sent: its identifier stands in for this one's
// until cleared with an empty text.
void QVReplayMachineId(const std::string& id);
