#pragma once
// Observable<T>: one value plus the listeners that redraw when it changes, so a dialog
// or a label can follow a value without its owner rebuilding the whole screen.
//
//   Observable<double> progress{0.0};
//   progress.subscribe([bar](double v) { bar->setValue(int(v)); }, bar);  // gone with bar
//   progress.set(42.0);                                                    // bar updates
//
// Listeners run synchronously, in subscription order, on the thread that calls set()
// (always the UI thread in this app). A listener may subscribe or unsubscribe others
// (or itself) while it runs. Destroying the Observable drops its listeners; a listener's
// context object may outlive it safely, and the Observable may outlive the context.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace dovrin {

template <typename T>
class Observable {
public:
    using Listener = std::function<void(const T&)>;
    using Token = int;

    explicit Observable(T initial = T{}) : state_(std::make_shared<State>(std::move(initial))) {}
    ~Observable() { state_->listeners.clear(); }
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& value() const { return state_->value; }
    const T& operator()() const { return state_->value; }

    // Stores the value and tells the listeners when it differs from the current one
    // (types without == are always told).
    void set(T v)
    {
        if constexpr (requires(const T& a, const T& b) { a == b; }) {
            if (state_->value == v)
                return;
        }
        state_->value = std::move(v);
        notify();
    }
    Observable& operator=(T v)
    {
        set(std::move(v));
        return *this;
    }

    // Tells every listener the current value, changed or not.
    void notify()
    {
        // Keep the state alive even if a listener destroys this Observable.
        auto state = state_;
        std::vector<Token> tokens;
        tokens.reserve(state->listeners.size());
        for (const auto& l : state->listeners)
            tokens.push_back(l.token);
        for (Token t : tokens) {
            Listener fn;
            for (const auto& l : state->listeners)
                if (l.token == t) {
                    if (l.hasContext && !l.context)
                        break;
                    fn = l.fn;
                    break;
                }
            if (fn)
                fn(state->value);
        }
    }

    // Adds a listener. With a context object the listener is dropped when the context is
    // destroyed and never runs after that. The returned token unsubscribes it.
    Token subscribe(Listener fn, QObject* context = nullptr)
    {
        const Token token = ++state_->lastToken;
        state_->listeners.push_back({token, std::move(fn), QPointer<QObject>(context), context != nullptr});
        if (context) {
            std::weak_ptr<State> weak = state_;
            QObject::connect(context, &QObject::destroyed, [weak, token] {
                if (auto s = weak.lock())
                    s->remove(token);
            });
        }
        return token;
    }

    // Tells fn the current value now, then subscribes it.
    Token follow(Listener fn, QObject* context = nullptr)
    {
        fn(state_->value);
        return subscribe(std::move(fn), context);
    }

    void unsubscribe(Token token) { state_->remove(token); }

    int listenerCount() const { return int(state_->listeners.size()); }

private:
    struct Entry {
        Token token;
        Listener fn;
        QPointer<QObject> context;
        bool hasContext;
    };
    struct State {
        explicit State(T v) : value(std::move(v)) {}
        void remove(Token token)
        {
            for (auto it = listeners.begin(); it != listeners.end(); ++it)
                if (it->token == token) {
                    listeners.erase(it);
                    return;
                }
        }
        T value;
        std::vector<Entry> listeners;
        Token lastToken = 0;
    };
    std::shared_ptr<State> state_;
};

} // namespace dovrin
