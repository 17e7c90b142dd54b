// Opening a JACK client within a time bound. A server that is stopped (SIGSTOP, a debugger) or
// half gone accepts the connection and never answers, and the library's open then waits for its
// own timeout of about a minute: the program's start and the device checks never wait on that.
#pragma once

#include <string>

#include <jack/types.h>

namespace plat::audio
{

// How long a client's open is waited for: a server that answers at all takes a small part of it.
constexpr unsigned int c_uJackOpenBoundMs = 2000;

// Opens the client "name" of the server on a thread of its own, waited for at most the bound.
// Null when the server refused or did not answer in time. An open that did not answer is left to
// its thread; while it has not returned, every open of that server fails at once and
// isJackOpenPending tells so; the server's next open after that is not waited for, only started.
// A client an open returns late is closed by the next open of the server, which then opens anew.
jack_client_t* openJackClient(const std::string& name, const std::string& server,
                              unsigned int boundMs = c_uJackOpenBoundMs);

// An open of the server's client has been left waiting for its answer.
bool isJackOpenPending(const std::string& server);

} // namespace plat::audio
