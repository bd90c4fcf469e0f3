#pragma once
// Runs a coroutine to its end in a nested event loop and hands back its value or the
// text of what it threw. QCoro::waitFor alone never returns when the task throws, so
// tests of failing operations go through here.

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace dovrin::testing {

template <typename T>
struct CoroOutcome {
    std::optional<T> value;
    std::optional<QString> error;  // what() of the exception, when one was thrown
    bool ok() const { return !error.has_value(); }
};

template <>
struct CoroOutcome<void> {
    std::optional<QString> error;
    bool ok() const { return !error.has_value(); }
};

namespace detail {

template <typename T>
QCoro::Task<CoroOutcome<T>> catching(QCoro::Task<T> task)
{
    CoroOutcome<T> out;
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            out.value.emplace(co_await task);
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    } catch (...) {
        out.error = QStringLiteral("unknown exception");
    }
    co_return out;
}

} // namespace detail

template <typename T>
CoroOutcome<T> waitForOutcome(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(detail::catching<T>(std::move(task)));
}

} // namespace dovrin::testing
