// Outcome of reading the outside world: a value, or a message that says what
// failed ("settings: line 3 is not a key=value pair").
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace engine {

struct Error {
    std::string message;
};

// Holds a value or an error message, and the presence of value_ alone decides which, so an Error
// with an empty message is still a failure.
template <typename T> class [[nodiscard]] Result {
public:
    // Both constructors are implicit, so a function can return a plain T or makeError(...)
    // directly.
    Result(T value)
        : value_(std::move(value))
    {
    }
    Result(Error error)
        : error_(std::move(error.message))
    {
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Call only after ok() has returned true: the assert is gone when NDEBUG is defined, and
    // dereferencing an empty optional is undefined behaviour.
    T& value()
    {
        assert(ok());
        return *value_;
    }
    const T& value() const
    {
        assert(ok());
        return *value_;
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const std::string& error() const { return error_; }

private:
    std::optional<T> value_;
    std::string error_;
};

// With no value to test, a flag records failure. A default-constructed one is a success, which is
// what `return {};` gives.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error)
        : failed_(true)
        , error_(std::move(error.message))
    {
    }
    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }

private:
    bool failed_ = false;
    std::string error_;
};

inline Error makeError(std::string message)
{
    return Error { std::move(message) };
}

} // namespace engine
