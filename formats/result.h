// The one refusal convention of the toolkit, the authoring code and the disc sources: a function that can
// refuse returns a Result, which holds either its value or the reason in plain words, never a string that
// could be either. Result<> is the result of a function that gives nothing back but may refuse.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace formats {

// Why something was refused, in words for the user.
struct Refusal {
    std::string reason;
};

// A refusal with REASON, to return as any Result.
inline Refusal refuse_with(std::string reason) { return Refusal{std::move(reason)}; }

template <class T = void>
class [[nodiscard]] Result {
public:
    Result(T value) : held_(std::move(value)) {}
    Result(Refusal refusal) : held_(std::move(refusal)) {}

    // Whether it holds the value.
    bool ok() const { return held_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok().
    T& value() & { return std::get<0>(held_); }
    const T& value() const& { return std::get<0>(held_); }
    T&& value() && { return std::get<0>(std::move(held_)); }

    // The reason; only when !ok().
    const std::string& reason() const { return std::get<1>(held_).reason; }

private:
    std::variant<T, Refusal> held_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Refusal refusal) : refused_(true), reason_(std::move(refusal.reason)) {}

    bool ok() const { return !refused_; }
    explicit operator bool() const { return ok(); }
    const std::string& reason() const { return reason_; }

private:
    bool refused_ = false;
    std::string reason_;
};

}  // namespace formats
