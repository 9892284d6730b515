// The signals that ask a desktop program to end (SIGHUP when its terminal
// closes, SIGINT for Ctrl-C, SIGTERM when the session ends) turned into
// SDL's quit event, so that each ends the game as the window's close button
// does. At most one exists at a time, for as long as SDL's events are up.
#pragma once

#include <memory>
#include <thread>

namespace engine {

class QuitSignals {
public:
    // Null, with a log line, when the signals cannot be watched; they then
    // keep whatever they did before.
    static std::unique_ptr<QuitSignals> watch();
    // The signals get back what they did before.
    ~QuitSignals();

    // While one lives, nothing runs that a quit could save (a box shown
    // before the game begins, waiting in a loop of its own that sees no
    // SDL event): a quit signal ends the process at once, as it would with
    // no handler.
    class EndAtOnce {
    public:
        EndAtOnce();
        ~EndAtOnce();
        EndAtOnce(const EndAtOnce&) = delete;
        EndAtOnce& operator=(const EndAtOnce&) = delete;
    };

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    QuitSignals() = default;
    void relay();

    std::thread relay_;
};

} // namespace engine
