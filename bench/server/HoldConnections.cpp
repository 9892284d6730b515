// Opens COUNT connections to ADDRESS:PORT, asks each for /noop once, and
// holds them all open and idle for SECONDS: how much an idle keep-alive
// connection costs the server, read from the server's process meanwhile.
// Usage: hold-connections ADDRESS PORT COUNT SECONDS
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: hold-connections ADDRESS PORT COUNT SECONDS\n");
        return 2;
    }
    int count = std::atoi(argv[3]);
    rlimit files {};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
    if (::inet_pton(AF_INET, argv[1], &to.sin_addr) != 1) {
        std::fprintf(stderr, "hold-connections: %s is not an IPv4 address\n", argv[1]);
        return 2;
    }
    std::string request = "GET /noop HTTP/1.1\r\nHost: " + std::string(argv[1]) + "\r\n\r\n";
    std::vector<int> held;
    for (int i = 0; i < count; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0
            || ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
            std::fprintf(stderr, "hold-connections: connection %d failed\n", i);
            return 1;
        }
        held.push_back(fd);
    }
    int answered = 0;
    for (int fd : held) {
        char reply[512];
        if (::recv(fd, reply, sizeof reply, 0) > 12 && std::string(reply, 12) == "HTTP/1.1 200")
            ++answered;
    }
    std::printf("held %d connections, %d answered\n", count, answered);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[4])));
    for (int fd : held)
        ::close(fd);
    return answered == count ? 0 : 1;
}
