#pragma once

#include <vector>

#include "http_client/request_options.hpp"
#include "ui/message_channel.hpp"
#include "ui/shared_client.hpp"
#include "ui/worker_message.hpp"

namespace sondo {

// Runs one batch on a detached thread of its own and returns the receiving
// end of the channel its one message arrives on. Ends the process with
// "failed to spawn thread" when no thread can be made.
Receiver<WorkerMessage> launch_worker(std::vector<RequestOptions> requests, SharedHttpClient client);

// The worker thread's body: its own io_context, the client lock for the whole
// batch, the inspections one after another, "Request failed: " lines on
// standard error, then the message.
void request_worker(Sender<WorkerMessage> sender, std::vector<RequestOptions> requests,
                    SharedHttpClient client);

}  // namespace sondo
