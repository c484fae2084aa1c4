/*
 * Runs a list of requests on a thread of its own and passes the outcomes to the GUI thread through
 * a mailbox under one mutex. The worker appends outcomes and marks the end; take_arrived empties
 * the mailbox. Both sides share its ownership, so it lives until the last of them lets go.
 */
#include "ui/list_run.hpp"

#include <cstdio>
#include <system_error>
#include <utility>

#include "engine/inspection_loop.hpp"

namespace sondo {

namespace {

void run_list(std::stop_token stop, std::shared_ptr<ListMailbox> mailbox, std::vector<RequestOptions> requests,
              std::size_t bound, EngineSettings settings) {
    auto ran = inspect_on_loops(
        request_list_source(std::move(requests)),
        [&mailbox](InspectionOutcome outcome) {
            const std::scoped_lock lock(mailbox->mutex);
            mailbox->arrived.push_back(std::move(outcome));
            return true;
        },
        RunPlan{.bound = bound, .threads = default_worker_threads(), .stop = stop}, settings);
    const std::scoped_lock lock(mailbox->mutex);
    if (!ran) mailbox->error = "Error: " + ran.error().message();
    // Set under the same lock as the error, so a delivery marked finished carries the error too.
    mailbox->finished = true;
}

}  // namespace

RunningList launch_list(std::vector<RequestOptions> requests, std::size_t bound, EngineSettings settings) {
    auto mailbox = std::make_shared<ListMailbox>();
    try {
        // std::jthread passes its own stop token as run_list's first argument.
        std::jthread thread(run_list, mailbox, std::move(requests), bound == 0 ? 1 : bound, std::move(settings));
        return RunningList{std::move(mailbox), std::move(thread)};
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        // No worker exists here, so no lock is needed; the caller gets a list that has already
        // finished.
        mailbox->error = "Error: failed to spawn thread";
        mailbox->finished = true;
        return RunningList{std::move(mailbox), std::jthread()};
    }
}

ListDelivery take_arrived(ListMailbox& mailbox) {
    ListDelivery delivery;
    const std::scoped_lock lock(mailbox.mutex);
    delivery.outcomes.swap(mailbox.arrived);
    delivery.finished = mailbox.finished;
    delivery.error = mailbox.error;
    return delivery;
}

}  // namespace sondo
