#pragma once

#include <cstddef>
#include <deque>
#include <memory>

#include "ui/shown_batch.hpp"

namespace sondo {

// This window's batches, newest first, in memory only.
class InspectionHistory {
public:
    static constexpr std::size_t kCapacity = 100;

    // Puts the batch first; past the capacity the oldest goes. The batch that
    // was first keeps its large bodies cut (kept_for_history).
    void add(std::shared_ptr<const ShownBatch> batch);

    const std::deque<std::shared_ptr<const ShownBatch>>& entries() const { return entries_; }

private:
    std::deque<std::shared_ptr<const ShownBatch>> entries_;
};

// One selectable row per batch (time, badge of its first outcome, its first
// URL and how many more); the row of `shown` is highlighted. Returns the batch
// clicked in this frame, if any.
std::shared_ptr<const ShownBatch> draw_history_rows(const InspectionHistory& history,
                                                    const std::shared_ptr<const ShownBatch>& shown);

}  // namespace sondo
