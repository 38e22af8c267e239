// A stand-in for a PostgreSQL server that does not answer: it takes connections on the Unix
// socket FOLDER/.s.PGSQL.5432 and then says nothing, from the start or once the login is
// through (AuthenticationOk, ReadyForQuery), whatever a statement asks. For the bounded waits.
//
//   qb3fdz_test::SilentServer server(folder, true);
//   ... "host=" + folder + " port=5432 dbname=team user=alice" ...
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace qb3fdz_test {

class SilentServer {
public:
    SilentServer(const std::string& folder, bool answersLogin) : m_answersLogin(answersLogin) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string name = folder + "/.s.PGSQL.5432";
        std::strncpy(a.sun_path, name.c_str(), sizeof a.sun_path - 1);
        m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(m_fd, 8) == 0;
        if (m_ok) m_thread = std::thread([this] { Serve(); });
    }
    ~SilentServer() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        for (int c : m_clients) ::close(c);
        if (m_fd >= 0) ::close(m_fd);
    }
    bool Ok() const { return m_ok; }

private:
    void Serve() {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            m_clients.push_back(c);
            if (!m_answersLogin) continue;
            char startup[512];
            if (::read(c, startup, sizeof startup) <= 0) continue;
            const char ok[] = {'R', 0, 0, 0, 8, 0, 0, 0, 0, 'Z', 0, 0, 0, 5, 'I'};
            if (::write(c, ok, sizeof ok) != static_cast<ssize_t>(sizeof ok)) continue;
        }
    }
    int m_fd = -1;
    bool m_ok = false;
    bool m_answersLogin;
    std::atomic<bool> m_stop{false};
    std::vector<int> m_clients;
    std::thread m_thread;
};
}  // namespace qb3fdz_test
