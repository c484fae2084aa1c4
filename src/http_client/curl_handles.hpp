#pragma once

// Move-only owners of libcurl handles, each with what libcurl keeps
// pointers to (header list, error buffer, lock table).

#include <array>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <curl/curl.h>

namespace sondo {

// curl_global_init, once per process; the text says why it failed.
std::expected<void, std::string> ensure_curl_initialised();

// One easy handle with its request header list and error buffer.
class CurlEasy {
public:
    static std::expected<CurlEasy, std::string> create();

    CurlEasy(CurlEasy&& other) noexcept;
    CurlEasy& operator=(CurlEasy&& other) noexcept;
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;
    ~CurlEasy();

    CURL* get() const { return handle_; }

    // Adds "Name: value" (or "Name:" to stop libcurl sending its own) to
    // the header list handed over as CURLOPT_HTTPHEADER.
    bool append_header(const std::string& line);
    curl_slist* header_list() const { return headers_; }

    // Entries of CURLOPT_RESOLVE and CURLOPT_CONNECT_TO, kept as long as the handle.
    bool append_resolve(const std::string& entry) { return append_to(resolve_, entry); }
    bool append_connect_to(const std::string& entry) { return append_to(connect_to_, entry); }
    curl_slist* resolve_list() const { return resolve_; }
    curl_slist* connect_to_list() const { return connect_to_; }

    // libcurl's detailed message of the last failure; empty when it wrote none.
    std::string_view error_text() const;

private:
    CurlEasy(CURL* handle, std::unique_ptr<char[]> error_buffer);
    void reset() noexcept;
    static bool append_to(curl_slist*& list, const std::string& line);

    CURL* handle_ = nullptr;
    curl_slist* headers_ = nullptr;
    curl_slist* resolve_ = nullptr;
    curl_slist* connect_to_ = nullptr;
    std::unique_ptr<char[]> error_buffer_;
};

// A multi handle. The easy handles in it must be taken out before it goes.
class CurlMulti {
public:
    static std::expected<CurlMulti, std::string> create();

    CurlMulti() = default;

    CURLM* get() const { return handle_.get(); }
    // Cleans the handle up now; get() gives null from then on.
    void reset() noexcept { handle_.reset(); }

private:
    struct Cleanup {
        void operator()(CURLM* handle) const noexcept { curl_multi_cleanup(handle); }
    };
    explicit CurlMulti(CURLM* handle) : handle_(handle) {}

    std::unique_ptr<CURLM, Cleanup> handle_;
};

// A share handle holding one connection pool, DNS cache and TLS session
// cache, with a mutex per shared kind of data so that easy handles on
// different threads may use it.
class CurlShare {
public:
    static std::expected<std::unique_ptr<CurlShare>, std::string> create();
    ~CurlShare();
    CurlShare(const CurlShare&) = delete;
    CurlShare& operator=(const CurlShare&) = delete;

    CURLSH* get() const { return handle_; }

    // libcurl does not support pooled connections used by concurrent
    // threads. One user (the multi driver of one io_context, whose thread
    // runs all its transfers) has the pool until its last transfer ends;
    // another one asking meanwhile is refused and connects on its own.
    bool enter(const void* user);
    void leave();

private:
    CurlShare() = default;
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void unlock(CURL*, curl_lock_data data, void* self);
    bool entered();

    CURLSH* handle_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
    std::mutex users_lock_;
    const void* user_ = nullptr;
    int transfers_ = 0;
    bool closing_ = false;
};

}  // namespace sondo
