/*
 * Creates libcurl's easy, multi and share handles and frees them along with the memory libcurl
 * points into. Each create() runs the process-wide initialisation first and gives a failure back
 * as text. An easy handle takes its lists and error buffer along when it moves, while a share
 * stays at one heap address because the lock callbacks receive that address. enter and leave count
 * the transfers of the one user holding the pool, and the lock callback asserts on that count.
 */
#include "http_client/curl_handles.hpp"

#include <cassert>
#include <cstring>
#include <utility>

namespace sondo {

std::expected<void, std::string> ensure_curl_initialised() {
    // A function-local static is initialised once even when threads race here; the stored result,
    // a failure included, is what later calls report without trying again.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(result)));
    return {};
}

std::expected<CurlEasy, std::string> CurlEasy::create() {
    if (auto ready = ensure_curl_initialised(); !ready) return std::unexpected(ready.error());
    CURL* handle = curl_easy_init();
    if (handle == nullptr) return std::unexpected(std::string("out of memory"));
    // libcurl keeps the raw pointer, so the buffer is on the heap, where its address survives
    // moves of the CurlEasy.
    auto buffer = std::make_unique<char[]>(CURL_ERROR_SIZE);
    buffer[0] = '\0';
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, buffer.get());
    return CurlEasy(handle, std::move(buffer));
}

CurlEasy::CurlEasy(CURL* handle, std::unique_ptr<char[]> error_buffer)
    : handle_(handle), error_buffer_(std::move(error_buffer)) {}

CurlEasy::CurlEasy(CurlEasy&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      headers_(std::exchange(other.headers_, nullptr)),
      resolve_(std::exchange(other.resolve_, nullptr)),
      connect_to_(std::exchange(other.connect_to_, nullptr)),
      error_buffer_(std::move(other.error_buffer_)) {}

CurlEasy& CurlEasy::operator=(CurlEasy&& other) noexcept {
    if (this != &other) {
        reset();
        handle_ = std::exchange(other.handle_, nullptr);
        headers_ = std::exchange(other.headers_, nullptr);
        resolve_ = std::exchange(other.resolve_, nullptr);
        connect_to_ = std::exchange(other.connect_to_, nullptr);
        error_buffer_ = std::move(other.error_buffer_);
    }
    return *this;
}

CurlEasy::~CurlEasy() { reset(); }

void CurlEasy::reset() noexcept {
    // The handle goes before the lists, which it may still point at.
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
    for (curl_slist** list : {&headers_, &resolve_, &connect_to_}) {
        if (*list != nullptr) curl_slist_free_all(*list);
        *list = nullptr;
    }
    handle_ = nullptr;
}

bool CurlEasy::append_header(const std::string& line) { return append_to(headers_, line); }

bool CurlEasy::append_to(curl_slist*& list, const std::string& line) {
    // A failed append returns null and leaves the old list intact, so the head is replaced only on
    // success; assigning directly would lose the earlier entries.
    curl_slist* extended = curl_slist_append(list, line.c_str());
    if (extended == nullptr) return false;
    list = extended;
    return true;
}

std::string_view CurlEasy::error_text() const {
    if (!error_buffer_) return {};
    // The view points into the buffer, so it must be used before the handle runs again or is
    // destroyed.
    return std::string_view(error_buffer_.get(), strnlen(error_buffer_.get(), CURL_ERROR_SIZE));
}

std::expected<CurlMulti, std::string> CurlMulti::create() {
    if (auto ready = ensure_curl_initialised(); !ready) return std::unexpected(ready.error());
    CURLM* handle = curl_multi_init();
    if (handle == nullptr) return std::unexpected(std::string("out of memory"));
    return CurlMulti(handle);
}

std::expected<std::unique_ptr<CurlShare>, std::string> CurlShare::create() {
    if (auto ready = ensure_curl_initialised(); !ready) return std::unexpected(ready.error());
    // Owned from here on, so the early returns below also clean up the share handle.
    std::unique_ptr<CurlShare> share(new CurlShare());
    share->handle_ = curl_share_init();
    if (share->handle_ == nullptr) return std::unexpected(std::string("out of memory"));
    const CURLSHcode callbacks[] = {
        curl_share_setopt(share->handle_, CURLSHOPT_LOCKFUNC, &CurlShare::lock),
        curl_share_setopt(share->handle_, CURLSHOPT_UNLOCKFUNC, &CurlShare::unlock),
        curl_share_setopt(share->handle_, CURLSHOPT_USERDATA, share.get()),
    };
    for (CURLSHcode code : callbacks) {
        if (code != CURLSHE_OK) return std::unexpected(std::string(curl_share_strerror(code)));
    }
    for (auto data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
        CURLSHcode code = curl_share_setopt(share->handle_, CURLSHOPT_SHARE, data);
        if (code != CURLSHE_OK) return std::unexpected(std::string(curl_share_strerror(code)));
    }
    return share;
}

CurlShare::~CurlShare() {
    // Closes the pooled connections; every easy handle is gone by now.
    closing_ = true;
    // Cleanup itself calls the lock callback, possibly with no transfer counted, so closing_ has
    // to be set by now.
    if (handle_ != nullptr) curl_share_cleanup(handle_);
}

// If A enters twice, transfers_ is 2 and B gets false; B is admitted only after A has left twice.
bool CurlShare::enter(const void* user) {
    std::lock_guard guard(users_lock_);
    if (transfers_ > 0 && user_ != user) return false;
    user_ = user;
    ++transfers_;
    return true;
}

// Call this once for each enter that returned true: an extra call would lower the holder's count
// and could admit another user too early.
void CurlShare::leave() {
    std::lock_guard guard(users_lock_);
    if (--transfers_ == 0) user_ = nullptr;
}

void CurlShare::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    auto* share = static_cast<CurlShare*>(self);
    // Only a user that has entered (or the share's own cleanup) touches the
    // pool: a handle still attached after its user has left would race the next.
    assert(share->closing_ || share->entered());
    // The kind of data is the index into locks_, and shared access locks as exclusively as single
    // access.
    share->locks_[static_cast<std::size_t>(data)].lock();
}

bool CurlShare::entered() {
    std::lock_guard guard(users_lock_);
    return transfers_ > 0;
}

void CurlShare::unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CurlShare*>(self)->locks_[static_cast<std::size_t>(data)].unlock();
}

}  // namespace sondo
