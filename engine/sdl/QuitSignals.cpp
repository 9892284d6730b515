#include "engine/sdl/QuitSignals.h"

#include "engine/Log.h"

#include <SDL.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace engine {

namespace {

constexpr std::array<int, 3> quitSignals { SIGHUP, SIGINT, SIGTERM };
// What the relay reads besides a signal's number: the watch is over.
constexpr unsigned char stopByte = 0;

// A signal handler may do next to nothing, and pushing an SDL event is not
// among it: the handler writes the signal's number into a pipe, and a thread
// of its own reads it and pushes the event.
int pipeEnds[2] = { -1, -1 };
struct sigaction before[quitSignals.size()];
// How many EndAtOnce scopes are open.
std::atomic<int> endingAtOnce { 0 };

const char* signalName(int number)
{
    switch (number) {
    case SIGHUP:
        return "SIGHUP";
    case SIGINT:
        return "SIGINT";
    default:
        return "SIGTERM";
    }
}

void onQuitSignal(int number)
{
    int savedErrno = errno;
    unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a quit that has not been read.
    [[maybe_unused]] ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

// SDL shows a box from a child process of its own, which would stay on the
// screen after the game ended: every child of the game ends with it.
void endChildren()
{
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return;
    pid_t self = ::getpid();
    while (dirent* entry = ::readdir(processes)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        // "pid (name) state parent ...", where the name may hold anything.
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        std::size_t nameEnd = line.rfind(')');
        if (nameEnd == std::string::npos)
            continue;
        std::istringstream rest(line.substr(nameEnd + 1));
        char state = 0;
        long parent = 0;
        if (rest >> state >> parent && parent == self)
            ::kill(static_cast<pid_t>(std::stol(entry->d_name)), SIGKILL);
    }
    ::closedir(processes);
}

} // namespace

std::unique_ptr<QuitSignals> QuitSignals::watch()
{
    if (pipeEnds[0] >= 0) {
        LOG_ERROR("signals: they are watched already");
        return nullptr;
    }
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        LOG_WARNING("signals: cannot make a pipe (%s); SIGHUP ends the game without saving it", std::strerror(errno));
        pipeEnds[0] = pipeEnds[1] = -1;
        return nullptr;
    }
    // The handler must never block on a full pipe; the relay reads blocking.
    ::fcntl(pipeEnds[1], F_SETFL, ::fcntl(pipeEnds[1], F_GETFL) | O_NONBLOCK);
    std::unique_ptr<QuitSignals> signals(new QuitSignals);
    signals->relay_ = std::thread([watcher = signals.get()] { watcher->relay(); });
    struct sigaction action { };
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls carry on, as they do with no handler at all.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < quitSignals.size(); ++i)
        ::sigaction(quitSignals[i], &action, &before[i]);
    return signals;
}

QuitSignals::~QuitSignals()
{
    for (std::size_t i = 0; i < quitSignals.size(); ++i)
        ::sigaction(quitSignals[i], &before[i], nullptr);
    unsigned char byte = stopByte;
    // The relay empties the pipe, so a write that found it full soon finds room.
    while (::write(pipeEnds[1], &byte, 1) < 0 && (errno == EINTR || errno == EAGAIN))
        std::this_thread::yield();
    relay_.join();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

QuitSignals::EndAtOnce::EndAtOnce()
{
    endingAtOnce.fetch_add(1);
}

QuitSignals::EndAtOnce::~EndAtOnce()
{
    endingAtOnce.fetch_sub(1);
}

void QuitSignals::relay()
{
    while (true) {
        unsigned char byte = stopByte;
        ssize_t got = ::read(pipeEnds[0], &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || byte == stopByte)
            return;
        if (endingAtOnce.load() > 0) {
            LOG_INFO("signals: %s: the game ends before it began", signalName(byte));
            endChildren();
            // The signal once more, now with its default action, which
            // ends the process.
            struct sigaction fallback { };
            fallback.sa_handler = SIG_DFL;
            sigemptyset(&fallback.sa_mask);
            ::sigaction(byte, &fallback, nullptr);
            ::kill(::getpid(), byte);
            continue;
        }
        LOG_INFO("signals: %s: the game ends as when its window is closed", signalName(byte));
        // SDL's queue takes events from any thread and wakes the waiting loop.
        SDL_Event quit {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}

} // namespace engine
