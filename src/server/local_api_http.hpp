#pragma once

namespace httplib {
class Server;
}

namespace pilvo {

class LocalApi;

// Carries the local API over `pilvo serve`'s HTTP server: every /api/ path
// and method goes to the API (which must outlive the server), for requests
// that come from the page this server serves on this machine (loopback peer,
// a loopback Host on the server's port, a matching Origin); others get 403.
// The server's own handlers must leave /api/ paths alone.
void installLocalApi(httplib::Server& server, const LocalApi& api);

}  // namespace pilvo
