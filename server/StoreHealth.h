// Whether a store answers, told once per change: the first failure of a
// fault is logged with its cause, every failure after it is silent, and the
// first success after it is logged as the store answering again.
#pragma once

#include <mutex>
#include <string>

namespace server {

class StoreHealth {
public:
    // `name` is how the log names the store (never with a password).
    explicit StoreHealth(std::string name);

    void failed(const std::string& cause);
    void answered();
    bool isFaulty() const;

private:
    std::string name_;
    mutable std::mutex lock_;
    bool faulty_ = false;
};

} // namespace server
