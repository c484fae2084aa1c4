#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/scheduler.hpp"
#include "report/har_document.hpp"
#include "report/text_sink.hpp"

namespace sondo {

// The HTTP Archive of a run written as its outcomes come: the entries of each
// at once, the pages (a small record each) after the last. Whatever has been
// written, `finish` makes it one whole document. `creator_version` is the
// program's version.
class HarStream {
public:
    HarStream(TextSink put, std::string_view creator_version);

    // Writes an outcome's entries. False when its body did not fit in memory
    // and the entries say so instead.
    bool take(const InspectionOutcome& outcome);

    // Writes the pages and closes the document. Once only: a later call does
    // nothing.
    void finish();

private:
    TextSink put_;
    std::vector<HarPage> pages_;
    bool any_entry_ = false;
    bool finished_ = false;
};

}  // namespace sondo
