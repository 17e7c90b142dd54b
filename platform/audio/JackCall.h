// A call into the JACK library that the caller waits for only a bounded time: a call that asks a
// server which went away in the middle of it (deactivating or closing a client) can wait for ever
// inside the library, and the main thread must never wait on it.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace plat::audio
{

// How long a client's deactivation and closing are waited for.
constexpr unsigned int c_uJackCallBoundMs = 500;

// Runs the call on a thread of its own and waits for it at most the bound. True when it returned
// in time; otherwise its thread keeps what the call holds (the call's captures) and ends with it,
// if ever.
template <class Call> bool callWithin(Call call, unsigned int boundMs = c_uJackCallBoundMs)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> returned = done->get_future();
    std::thread(
        [call = std::move(call), done]() mutable
        {
            call();
            done->set_value();
        })
        .detach();
    return returned.wait_for(std::chrono::milliseconds(boundMs)) == std::future_status::ready;
}

} // namespace plat::audio
