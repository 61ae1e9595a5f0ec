#pragma once
// A value or an error that says what went wrong. Errors are values: decoders, parsers,
// stores and server answers return Result<T>, never throw past their boundary.
//
//   Result<User> r = decode_lenient<User>(body);
//   if (!r) { log.warn("user answer: {}", r.error()); co_return; }
//   use(*r);

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace platform {

struct Error {
    std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { check(); return std::get<0>(v_); }
    const T& value() const& { check(); return std::get<0>(v_); }
    T&& value() && { check(); return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // The error's text; empty when this holds a value.
    const std::string& error() const {
        static const std::string none;
        return ok() ? none : std::get<1>(v_).message;
    }

    T value_or(T fallback) const& { return ok() ? std::get<0>(v_) : std::move(fallback); }

private:
    void check() const {
        if (!ok()) throw std::logic_error("value of a failed result: " + std::get<1>(v_).message);
    }
    std::variant<T, Error> v_;
};

// For operations that give nothing back but may fail.
struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace platform
