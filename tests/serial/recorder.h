// Collects the events of Tcomm_port objects for the tests, and a gate that
// holds the port thread inside its handler.
#pragma once

#include "serial/comm_port.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Holds one thread inside pass() until another calls open(). The usual order is wait_entered(),
// then the checks while the port thread stands still, then open(). Both flags stay set once
// raised, so a gate serves for one stop: after open(), every later pass() returns at once.
class Gate {
public:
    // Called on the port thread: reports arrival, then waits to be let through.
    void pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        entered_ = true;
        cv_.notify_all();
        // The predicate covers spurious wake-ups and an open() that came before pass().
        cv_.wait(lock, [this] { return open_; });
    }
    bool wait_entered(int ms = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return entered_; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool entered_ = false;
    bool open_ = false;
};

// The event handler is a plain function pointer without a context argument, so a static registry
// maps each port to its recorder. An event goes from the port through handler() to the registry,
// is stored under mutex_, wakes wait_for() and then runs the action.
class Recorder {
public:
    struct Entry {
        std::uint32_t event;
        std::uint64_t stamp;
        std::string bytes;  // for bytes_received: what the buffer held
    };
    using Action = std::function<void(Tcomm_port&, std::uint32_t)>;

    explicit Recorder(std::uint64_t (*stamp)() = nullptr) : stamp_(stamp) {}
    // Drops every port attached here. handler() goes on using the recorder after it releases the
    // registry lock, so the ports must have stopped reporting before this runs.
    ~Recorder() {
        std::lock_guard<std::mutex> lock(registry_mutex());
        for (auto it = registry().begin(); it != registry().end();)
            it = it->second == this ? registry().erase(it) : std::next(it);
    }

    // Makes `port` report here; `action` runs in the handler after recording.
    void attach(Tcomm_port& port, Action action = nullptr) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            action_ = std::move(action);
        }
        {
            // The entry has to exist before the handler is set: an event that finds no entry is
            // dropped without a trace.
            std::lock_guard<std::mutex> lock(registry_mutex());
            registry()[&port] = this;
        }
        port.set_event_handler(&Recorder::handler);
    }
    void set_action(Action action) {
        std::lock_guard<std::mutex> lock(mutex_);
        action_ = std::move(action);
    }

    std::vector<Entry> entries() {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }
    std::vector<std::uint32_t> events() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::uint32_t> out;
        for (const Entry& e : entries_) out.push_back(e.event);
        return out;
    }
    std::size_t count(std::uint32_t event) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t n = 0;
        for (const Entry& e : entries_) n += e.event == event;
        return n;
    }
    // Waits until `event` has been seen `times` times in all.
    bool wait_for(std::uint32_t event, std::size_t times = 1, int ms = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Counts from the first entry on, not from this call: with two such events already stored,
        // times = 3 waits for one more.
        return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            std::size_t n = 0;
            for (const Entry& e : entries_) n += e.event == event;
            return n >= times;
        });
    }

private:
    static void handler(Tcomm_port* port, std::uint32_t event) {
        Recorder* self;
        {
            std::lock_guard<std::mutex> lock(registry_mutex());
            auto it = registry().find(port);
            if (it == registry().end()) return;
            self = it->second;
        }
        Action action;
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            Entry e{event, self->stamp_ ? self->stamp_() : 0, {}};
            if (event == bytes_received)
                e.bytes.assign(reinterpret_cast<const char*>(port->receive_buffer()),
                               static_cast<std::size_t>(port->received_length()));
            self->entries_.push_back(std::move(e));
            self->cv_.notify_all();
            // The action is copied so that it can run after the lock is released; an action that
            // calls count() or set_action() would otherwise lock mutex_ twice on the same thread.
            action = self->action_;
        }
        if (action) action(*port, event);
    }
    static std::mutex& registry_mutex() {
        static std::mutex m;
        return m;
    }
    static std::map<Tcomm_port*, Recorder*>& registry() {
        static std::map<Tcomm_port*, Recorder*> r;
        return r;
    }

    std::uint64_t (*stamp_)();
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Entry> entries_;
    Action action_;
};
