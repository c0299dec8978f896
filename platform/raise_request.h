// A request to bring an open window to the front, sent by a second start of
// the program to the first one over a Unix socket "<name>.sock" beside the
// named mutex's lock (a folder only the user can enter).
#pragma once

#include <string>

namespace brelvin::platform {

// The first start's end: listens while the object lives (the socket is
// removed with it). Call once the named mutex is held, so that a socket
// left by a process that ended is the only one that can be replaced.
class RaiseListener {
  public:
    RaiseListener() = default;
    ~RaiseListener();
    RaiseListener(const RaiseListener&) = delete;
    RaiseListener& operator=(const RaiseListener&) = delete;

    [[nodiscard]] bool Listen(const std::string& name);
    // The listening socket (non-blocking), or -1: readable when a request
    // waits.
    int descriptor() const { return fd_; }
    const std::string& path() const { return path_; }

  private:
    int fd_ = -1;
    std::string path_;
};

// Takes every request waiting at the listening socket `listener`; true when
// one of them came from a process of this user (SO_PEERCRED). Requests of
// other users are closed unanswered: they must not move our window.
[[nodiscard]] bool TakeRaiseRequests(int listener);

// The second start's end: true when a first start of this user took the
// request.
[[nodiscard]] bool SendRaiseRequest(const std::string& name);

// True when something listens at the Unix socket `path` (it is connected
// to and left at once).
[[nodiscard]] bool ConnectsToUnixSocket(const std::string& path);

}  // namespace brelvin::platform
