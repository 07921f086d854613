// The telnet client and loopback sockets for caller tests.
#include "tests/support/telnet_caller.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "tests/support/door_process.h"

// Runs the system's telnet program on a terminal against a port on the loopback interface, and
// offers the listening side for it to reach. This text is the last thing the client prints about
// itself before the session, so it serves both as the sign that the connection stands and as the
// mark after which the door's own output begins.
const std::string telnet_ready = "Escape character is '^]'.\r\n";

namespace {

constexpr int accept_wait_ms = 5000;

}  // namespace

int listen_on_loopback(int& port) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener, 1) != 0) {
        close(listener);
        return -1;
    }
    // The port was bound as 0, so the number the system chose has to be read back.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return listener;
}

int accept_caller(int listener) {
    pollfd waiting{listener, POLLIN, 0};
    // The wait is bounded, so a caller who does not come within five seconds gives -1 and not a
    // test that hangs.
    if (poll(&waiting, 1, accept_wait_ms) != 1) return -1;
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

int free_loopback_port() {
    int port = 0;
    int listener = listen_on_loopback(port);
    if (listener < 0) return -1;
    close(listener);
    return port;
}

bool listening_on_loopback(int port) {
    constexpr const char* listen_state = "0A";
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", unsigned(port));
    std::ifstream table("/proc/net/tcp");
    for (std::string line; std::getline(table, line);) {
        // "  0: 0100007F:5BAB 00000000:0000 0A ...": slot, local, remote, state.
        char local[64] = {}, remote[64] = {}, state[8] = {};
        if (std::sscanf(line.c_str(), "%*s %63s %63s %7s", local, remote, state) != 3) continue;
        if (std::string(local) == wanted && std::string(state) == listen_state) return true;
    }
    return false;
}

child_io start_telnet_caller(int port) {
    child_io client = start_on_terminal({"telnet", "127.0.0.1", std::to_string(port)});
    // A client that does not show the text in time is ended here, so the caller gets a pid of -1
    // to test for.
    if (client.pid > 0 && !wait_for_text(client, telnet_ready)) hang_up_telnet(client);
    return client;
}

std::string telnet_session(const child_io& client) {
    size_t at = client.output.find(telnet_ready);
    return at == std::string::npos ? "" : client.output.substr(at + telnet_ready.size());
}

void hang_up_telnet(child_io& client) {
    if (client.pid <= 0) return;
    kill(client.pid, SIGKILL);
    // Collects the killed client, so that no zombie is left; the pid of -1 set below makes a
    // second call do nothing.
    waitpid(client.pid, nullptr, 0);
    close(client.keys_fd);
    client.pid = -1;
    client.keys_fd = client.output_fd = client.terminal_fd = -1;
}
