/*
 * Carries a result or its error as one return value: a function returns a plain T or
 * MakeUnexpected(error), and the caller tests it before using either side.
 */
#pragma once
#include <utility>
#include <variant>

namespace qs {

template <class E>
struct Unexpected {
    E Error;
};

template <class E>
Unexpected<E> MakeUnexpected(E error) {
    return {std::move(error)};
}

// A value or the reason there is none (std::expected arrives with C++23).
template <class T, class E>
class Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    // The wrapper and the index keep the sides apart even when T and E are the same type.
    Expected(Unexpected<E> error) : state_(std::in_place_index<1>, std::move(error.Error)) {}

    bool has_value() const { return state_.index() == 0; }
    // For Expected<bool, E> this says whether there is an answer, not what the answer is.
    explicit operator bool() const { return has_value(); }

    // Throws std::bad_variant_access when an error is held.
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const E& error() const { return std::get<1>(state_); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::variant<T, E> state_;
};

}  // namespace qs
