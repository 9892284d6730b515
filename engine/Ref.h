// Intrusive reference counting for scene objects: a Ref starts owned once by
// whoever created it, and RefPtr is the nullable handle that shares it.
#pragma once

#include <cassert>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace engine {

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain() { ++referenceCount_; }
    void release()
    {
        assert(referenceCount_ > 0);
        if (--referenceCount_ == 0)
            delete this;
    }
    int referenceCount() const { return referenceCount_; }

protected:
    // The count starts at one: the creator holds the first reference and hands
    // it to a RefPtr with adopt().
    Ref() = default;
    virtual ~Ref() { assert(referenceCount_ == 0); }

private:
    int referenceCount_ = 1;
};

template <typename T> class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) { }
    // Shares an object that somebody else already holds.
    RefPtr(T* object)
        : object_(object)
    {
        if (object_)
            object_->retain();
    }
    RefPtr(const RefPtr& other)
        : RefPtr(other.object_)
    {
    }
    RefPtr(RefPtr&& other) noexcept
        : object_(std::exchange(other.object_, nullptr))
    {
    }
    template <typename U>
    requires std::is_convertible_v<U*, T*> RefPtr(const RefPtr<U>& other)
        : RefPtr(other.get())
    {
    }
    template <typename U>
    requires std::is_convertible_v<U*, T*> RefPtr(RefPtr<U>&& other)
    noexcept
        : object_(other.leakReference())
    {
    }
    ~RefPtr()
    {
        if (object_)
            object_->release();
    }

    RefPtr& operator=(RefPtr other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }

    // Takes over the creator's reference of a freshly made object.
    static RefPtr adopt(T* object)
    {
        RefPtr result;
        result.object_ = object;
        return result;
    }

    T* get() const { return object_; }
    T* operator->() const
    {
        assert(object_);
        return object_;
    }
    T& operator*() const
    {
        assert(object_);
        return *object_;
    }
    explicit operator bool() const { return object_ != nullptr; }

    // Gives up this handle's reference without releasing it.
    T* leakReference() { return std::exchange(object_, nullptr); }

    friend bool operator==(const RefPtr& a, const RefPtr& b) { return a.object_ == b.object_; }
    friend bool operator==(const RefPtr& a, const T* b) { return a.object_ == b; }
    friend bool operator==(const RefPtr& a, std::nullptr_t) { return a.object_ == nullptr; }

private:
    T* object_ = nullptr;
};

template <typename T> RefPtr<T> adopt(T* object)
{
    return RefPtr<T>::adopt(object);
}

// The usual way to make a scene object: construct, run init with the given
// arguments, and answer null when init fails.
template <typename T, typename... Args> RefPtr<T> createInitialized(Args&&... args)
{
    RefPtr<T> object = adopt(new T());
    if (!object->init(std::forward<Args>(args)...))
        return nullptr;
    return object;
}

} // namespace engine
