/*
 * Writes an archive as outcomes arrive: construction puts the opening, each `take` puts one
 * outcome's entries and keeps its page record, and `finish` puts the kept pages, which close the
 * document. Calls to `take` therefore belong before `finish`.
 */
#include "report/har_stream.hpp"

#include <new>
#include <utility>

namespace sondo {

HarStream::HarStream(TextSink put, std::string_view creator_version) : put_(std::move(put)) {
    put_(har_opening(creator_version));
}

bool HarStream::take(const InspectionOutcome& outcome) {
    // The number is the count of pages kept plus one, so entries and page agree only because each
    // `take` that writes also pushes one page.
    const std::string page_id = har_page_id(pages_.size() + 1);
    std::vector<nlohmann::json> entries;
    std::vector<std::string> texts;
    bool whole = true;
    try {
        entries = har_entries(outcome, page_id);
        for (const auto& entry : entries) texts.push_back(har_entry_text(entry));
    } catch (const std::bad_alloc&) {
        // Nothing of it is written yet: it goes out without its body.
        texts.clear();
        entries = har_entries(outcome, page_id, true);
        for (const auto& entry : entries) texts.push_back(har_entry_text(entry));
        whole = false;
    }
    entries.clear();
    pages_.push_back(har_page(outcome));
    for (const std::string& text : texts) {
        if (any_entry_) put_(har_entry_separator());
        put_(text);
        any_entry_ = true;
    }
    return whole;
}

void HarStream::finish() {
    if (finished_) return;
    finished_ = true;
    write_har_closing(pages_, put_);
}

}  // namespace sondo
