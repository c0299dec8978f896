/*
 * The connection itself is the message: no byte is sent or read at either end. RaiseListener binds
 * a socket in the named mutex's directory, SendRaiseRequest connects to the same path, and
 * TakeRaiseRequests empties the queue of waiting connections. Both ends check the peer's user id,
 * so a request counts only between processes of one user.
 */
#include "platform/raise_request.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/named_mutex.h"

namespace brelvin::platform {
namespace {

bool SocketAddress(const std::string& name, sockaddr_un* address, std::string* path) {
    const std::string dir = NamedMutexDirectory();
    if (dir.empty()) {
        return false;
    }
    *path = dir + "/" + name + ".sock";
    // The terminating zero must fit too: of the 108 bytes Linux gives sun_path, a path may fill
    // 107.
    if (path->size() >= sizeof address->sun_path) {
        return false;
    }
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, path->c_str(), path->size() + 1);
    return true;
}

// A connected socket to `path`, or -1.
int ConnectToUnixSocket(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The kernel notes these credentials at connect or listen, so the peer cannot choose them; a
// failed lookup counts as another user.
bool PeerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

}  // namespace

RaiseListener::~RaiseListener() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
}

bool RaiseListener::Listen(const std::string& name) {
    sockaddr_un address{};
    if (fd_ >= 0 || !SocketAddress(name, &address, &path_)) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // The lock is ours: a socket at the name belongs to a start that ended.
    ::unlink(path_.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
        ::close(fd);
        return false;
    }
    // Set only after bind and listen succeed, since the destructor unlinks the path whenever this
    // is not -1.
    fd_ = fd;
    return true;
}

bool ConnectsToUnixSocket(const std::string& path) {
    const int fd = ConnectToUnixSocket(path);
    if (fd >= 0) {
        ::close(fd);
    }
    return fd >= 0;
}

bool TakeRaiseRequests(int listener) {
    bool asked = false;
    // Ends at the first failed accept, normally an empty queue; this needs a non-blocking
    // listener, as a blocking one would wait here.
    for (int client; (client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        asked = asked || PeerIsThisUser(client);
        ::close(client);
    }
    return asked;
}

// True can come before the listener accepts: connect succeeds once the kernel has queued the
// connection.
bool SendRaiseRequest(const std::string& name) {
    const std::string dir = NamedMutexDirectory();
    const int fd = dir.empty() ? -1 : ConnectToUnixSocket(dir + "/" + name + ".sock");
    if (fd < 0) {
        return false;
    }
    // Only a listener of this user is asked: another user's socket at the
    // name is not our open dialog.
    const bool taken = PeerIsThisUser(fd);
    ::close(fd);
    return taken;
}

}  // namespace brelvin::platform
