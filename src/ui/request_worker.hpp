#pragma once

#include <stop_token>
#include <thread>
#include <vector>

#include "http_client/request_options.hpp"
#include "ui/locked_client.hpp"
#include "ui/message_channel.hpp"
#include "ui/worker_message.hpp"

namespace sondo {

// A running batch: the receiving end its one message arrives on, and the
// thread, owned so that nothing outlives the window. Dropping the thread
// stops the batch where it is and waits for the thread to end.
struct RunningWorker {
    Receiver<WorkerMessage> receiver;
    std::jthread thread;
};

// Runs one batch on a thread of its own. When no thread can be made, says
// "failed to spawn thread" on standard error and its one message is that
// error text.
RunningWorker launch_worker(std::vector<RequestOptions> requests, std::shared_ptr<LockedHttpClient> client);

// The worker thread's body: the client lock for the whole batch, the
// inspections one after another through the run engine of the command line
// with the window's settings, "Request failed: " lines on standard error,
// then the message. A stop request ends the batch at once, without a
// message. A runtime that cannot be made is shown as an error text.
void request_worker(std::stop_token stop, Sender<WorkerMessage> sender, std::vector<RequestOptions> requests,
                    std::shared_ptr<LockedHttpClient> client);

}  // namespace sondo
