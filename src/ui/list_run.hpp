#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_settings.hpp"
#include "engine/scheduler.hpp"
#include "http_client/request_options.hpp"

namespace sondo {

// Where a list's worker leaves its outcomes for the GUI thread, which takes
// them a frame at a time.
struct ListMailbox {
    std::mutex mutex;
    std::vector<InspectionOutcome> arrived;
    bool finished = false;
    std::optional<std::string> error;  // the run itself failed
};

// A running list: its mailbox and its thread; dropping the thread stops the
// run where it is (what is in flight is dropped) and waits for it to end.
struct RunningList {
    std::shared_ptr<ListMailbox> mailbox;
    std::jthread thread;
};

// Runs the requests as the console's batch does: `bound` inspections at a
// time over the run engine's loops, outcomes in completion order, each loop
// with a client of its own and the window's settings.
RunningList launch_list(std::vector<RequestOptions> requests, std::size_t bound, EngineSettings settings);

// What the mailbox holds now, emptied.
struct ListDelivery {
    std::vector<InspectionOutcome> outcomes;
    bool finished = false;
    std::optional<std::string> error;
};
ListDelivery take_arrived(ListMailbox& mailbox);

}  // namespace sondo
