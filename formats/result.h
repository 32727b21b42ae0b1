// The one refusal convention of the toolkit, the authoring code and the disc sources: a function that can
// refuse returns a Result, which holds either its value or the reason in plain words, never a string that
// could be either. Result<> is the result of a function that gives nothing back but may refuse.
// The reason is kept in a fixed buffer, so that refusing allocates nothing (the disc sources refuse while
// a game plays).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace formats {

constexpr size_t MaxReason = 2048;  // bytes of a reason with its terminating zero; longer ones are cut

// Why something was refused, in words for the user.
struct Refusal {
    char reason[MaxReason] = {};
};

// A refusal with REASON, cut (at the start of a UTF-8 character) to what the buffer holds.
inline Refusal refuse_with(std::string_view reason) {
    Refusal refusal;
    size_t length = reason.size() < MaxReason ? reason.size() : MaxReason - 1;
    while (length > 0 && length < reason.size() && (static_cast<unsigned char>(reason[length]) & 0xC0) == 0x80) --length;
    std::memcpy(refusal.reason, reason.data(), length);
    refusal.reason[length] = '\0';
    return refusal;
}

// A refusal written as printf writes FORMAT.
template <class... Args>
Refusal refuse_format(const char* format, Args... args) {
    Refusal refusal;
    std::snprintf(refusal.reason, sizeof refusal.reason, format, args...);
    return refusal;
}

template <class T = void>
class [[nodiscard]] Result {
public:
    Result(T value) : held_(std::move(value)) {}
    Result(const Refusal& refusal) : held_(refusal) {}

    // Whether it holds the value.
    bool ok() const { return held_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok().
    T& value() & { return std::get<0>(held_); }
    const T& value() const& { return std::get<0>(held_); }
    T&& value() && { return std::get<0>(std::move(held_)); }

    // The reason; only when !ok().
    const char* reason() const { return std::get<1>(held_).reason; }

private:
    std::variant<T, Refusal> held_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(const Refusal& refusal) : refused_(true), refusal_(refusal) {}

    bool ok() const { return !refused_; }
    explicit operator bool() const { return ok(); }
    const char* reason() const { return refusal_.reason; }

private:
    bool refused_ = false;
    Refusal refusal_;
};

}  // namespace formats
