// The WHATWG URL parser, cut down to the special schemes http and https.
// Its states are folded into functions that work on whole components: the
// authority, the path segments, the query and the fragment are each found
// first and then written straight into the href, so a parse allocates once
// for the result in the common case.

#include <cstring>

#include "web/encoding_decoders.hpp"
#include "web/unicode_text.hpp"
#include "web/url.hpp"
#include "web/url_host.hpp"
#include "web/url_percent.hpp"

namespace sondo {
namespace {

using url_detail::append_percent_encoded;

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_char(char c) { return is_ascii_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }
bool is_slash(char c) { return c == '/' || c == '\\'; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

bool equals_ascii_ci(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
        if (c != lower[i]) return false;
    }
    return true;
}

bool is_single_dot(std::string_view s) { return s == "." || equals_ascii_ci(s, "%2e"); }
bool is_double_dot(std::string_view s) {
    return s == ".." || equals_ascii_ci(s, ".%2e") || equals_ascii_ci(s, "%2e.") || equals_ascii_ci(s, "%2e%2e");
}

// Removes leading and trailing C0 controls and spaces, and every tab and
// newline. Text that is not UTF-8 is first decoded as a decoder would have
// done before the parser saw it: one U+FFFD per maximal ill-formed
// subsequence. Copies only when needed.
std::string_view clean_input(std::string_view input, std::string& storage) {
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
    if (input.empty()) return input;  // memchr must not see a view without data

    // memchr runs several bytes per step; the clean case is the common one.
    const bool has_tab_or_newline = std::memchr(input.data(), '\t', input.size()) != nullptr ||
                                    std::memchr(input.data(), '\n', input.size()) != nullptr ||
                                    std::memchr(input.data(), '\r', input.size()) != nullptr;
    const bool valid = is_valid_utf8(input);
    if (!has_tab_or_newline && valid) return input;

    if (valid) {
        storage.assign(input);
    } else {
        storage.reserve(input.size() + 8);
        decoders::decode_utf8(input, storage);
    }
    std::erase_if(storage, is_tab_or_newline);
    return storage;
}

}  // namespace

class UrlParser {
public:
    static std::expected<Url, UrlError> parse(std::string_view raw, const Url* base) {
        std::string storage;
        const std::string_view input = clean_input(raw, storage);
        UrlParser parser;
        if (auto done = parser.run(input, base); !done) return std::unexpected(done.error());
        Url& url = parser.url_;
        if (url.href_.size() >= Url::absent) return std::unexpected(UrlError::too_long);
        return std::move(url);
    }

private:
    Url url_;

    std::string& out() { return url_.href_; }
    static std::uint32_t offset(std::size_t n) { return static_cast<std::uint32_t>(n); }

    std::expected<void, UrlError> run(std::string_view input, const Url* base) {
        std::size_t scheme_length = 0;
        if (!input.empty() && is_ascii_alpha(input[0])) {
            std::size_t i = 1;
            while (i < input.size() && is_scheme_char(input[i])) ++i;
            if (i < input.size() && input[i] == ':') scheme_length = i;
        }

        if (scheme_length == 0) {
            if (base == nullptr) return std::unexpected(UrlError::relative_url_without_base);
            return relative(input, *base);
        }

        const std::string_view scheme = input.substr(0, scheme_length);
        const bool https = equals_ascii_ci(scheme, "https");
        if (!https && !equals_ascii_ci(scheme, "http")) return std::unexpected(UrlError::unsupported_scheme);
        std::string_view rest = input.substr(scheme_length + 1);

        if (base != nullptr && base->scheme().size() == scheme_length && !rest.starts_with("//")) {
            // "http:path" against an http base is relative to it.
            return relative(rest, *base);
        }
        out().reserve(input.size() + 8);
        out() = https ? "https://" : "http://";
        url_.scheme_end_ = offset(scheme_length);
        return authority(skip_slashes(rest));
    }

    static std::string_view skip_slashes(std::string_view s) {
        while (!s.empty() && is_slash(s.front())) s.remove_prefix(1);
        return s;
    }

    std::expected<void, UrlError> relative(std::string_view input, const Url& base) {
        const std::string& b = base.href_;
        out().reserve(b.size() + input.size() + 8);

        if (!input.empty() && is_slash(input[0])) {
            if (input.size() > 1 && is_slash(input[1])) {
                out().assign(b, 0, base.scheme_end_ + 3);
                url_.scheme_end_ = base.scheme_end_;
                return authority(skip_slashes(input.substr(2)));
            }
            copy_authority(base);
            return path_and_after(input.substr(1));
        }

        copy_authority(base);
        if (input.empty() || input[0] == '?' || input[0] == '#') {
            // Base path, and base query unless a new query comes.
            const std::size_t query_end = base.fragment_start_ != Url::absent ? base.fragment_start_ : b.size();
            const std::size_t path_end = base.query_start_ != Url::absent ? base.query_start_ : query_end;
            const bool keep_query = input.empty() || input[0] == '#';
            out().append(b, base.path_start_, (keep_query ? query_end : path_end) - base.path_start_);
            url_.query_start_ = keep_query ? base.query_start_ : Url::absent;
            url_.fragment_start_ = Url::absent;
            if (input.empty()) return {};
            if (input[0] == '?') return query_and_after(input);
            return fragment(input);
        }

        // A path relative to the base's directory.
        out().append(b, base.path_start_, std::string_view(base.path()).size());
        shorten_path();
        return path_and_after(input);
    }

    // Credentials, host and port as the base has them; the offsets match
    // since the scheme is the base's too.
    void copy_authority(const Url& base) {
        out().assign(base.href_, 0, base.path_start_);
        url_.scheme_end_ = base.scheme_end_;
        url_.username_end_ = base.username_end_;
        url_.host_start_ = base.host_start_;
        url_.host_end_ = base.host_end_;
        url_.port_ = base.port_;
        url_.host_kind_ = base.host_kind_;
        url_.path_start_ = base.path_start_;
    }

    // s follows "scheme://" and any further slashes.
    std::expected<void, UrlError> authority(std::string_view s) {
        std::size_t end = 0;
        while (end < s.size() && !is_slash(s[end]) && s[end] != '?' && s[end] != '#') ++end;
        std::string_view host_and_port = s.substr(0, end);

        url_.username_end_ = offset(out().size());
        const std::size_t at = host_and_port.rfind('@');
        if (at != std::string_view::npos) {
            const std::string_view userinfo = host_and_port.substr(0, at);
            const std::size_t colon = userinfo.find(':');
            append_percent_encoded(out(), userinfo.substr(0, colon), url_detail::userinfo_set);
            url_.username_end_ = offset(out().size());
            if (colon != std::string_view::npos && colon + 1 < userinfo.size()) {
                out() += ':';
                append_percent_encoded(out(), userinfo.substr(colon + 1), url_detail::userinfo_set);
            }
            if (out().size() > url_.scheme_end_ + 3u) out() += '@';
            host_and_port.remove_prefix(at + 1);
            if (host_and_port.empty()) return std::unexpected(UrlError::empty_host);
        }

        // The port starts at the first ":" outside brackets.
        std::size_t colon = std::string_view::npos;
        bool in_brackets = false;
        for (std::size_t i = 0; i < host_and_port.size(); ++i) {
            const char c = host_and_port[i];
            if (c == '[') in_brackets = true;
            if (c == ']') in_brackets = false;
            if (c == ':' && !in_brackets) {
                colon = i;
                break;
            }
        }
        const std::string_view host_text = host_and_port.substr(0, colon);
        if (host_text.empty()) return std::unexpected(UrlError::empty_host);

        url_.host_start_ = offset(out().size());
        const auto kind = append_parsed_host(host_text, out());
        if (!kind) return std::unexpected(kind.error());
        url_.host_kind_ = *kind;
        url_.host_end_ = offset(out().size());

        if (colon != std::string_view::npos) {
            if (auto port = parse_port(host_and_port.substr(colon + 1)); !port) {
                return std::unexpected(port.error());
            }
        }
        url_.path_start_ = offset(out().size());

        std::string_view rest = s.substr(end);
        if (!rest.empty() && is_slash(rest[0])) rest.remove_prefix(1);
        return path_and_after(rest);
    }

    std::expected<void, UrlError> parse_port(std::string_view digits) {
        std::uint32_t value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return std::unexpected(UrlError::invalid_port_number);
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
            if (value > 65535) return std::unexpected(UrlError::invalid_port_number);
        }
        if (digits.empty()) return {};
        const std::uint32_t default_port = url_.scheme_end_ == 5 ? 443 : 80;
        if (value == default_port) return {};
        url_.port_ = static_cast<std::uint16_t>(value);
        out() += ':';
        out() += std::to_string(value);
        return {};
    }

    // Drops the last path segment; "/" itself becomes the empty path.
    void shorten_path() {
        const std::size_t slash = out().rfind('/');
        if (slash != std::string::npos && slash >= url_.path_start_) out().resize(slash);
    }

    // s is the path after its first slash (if any), then "?query", "#fragment".
    std::expected<void, UrlError> path_and_after(std::string_view s) {
        std::size_t end = 0;
        while (end < s.size() && s[end] != '?' && s[end] != '#') ++end;
        const std::string_view path = s.substr(0, end);

        std::size_t start = 0;
        while (true) {
            std::size_t stop = start;
            while (stop < path.size() && !is_slash(path[stop])) ++stop;
            const std::string_view segment = path.substr(start, stop - start);
            const bool last = stop == path.size();
            if (is_double_dot(segment)) {
                shorten_path();
                if (last) out() += '/';
            } else if (is_single_dot(segment)) {
                if (last) out() += '/';
            } else {
                out() += '/';
                append_percent_encoded(out(), segment, url_detail::path_set);
            }
            if (last) break;
            start = stop + 1;
        }
        url_.query_start_ = Url::absent;
        url_.fragment_start_ = Url::absent;
        return query_and_after(s.substr(end));
    }

    // s is empty, or starts with "?" or "#".
    std::expected<void, UrlError> query_and_after(std::string_view s) {
        if (s.empty()) return {};
        if (s[0] == '?') {
            const std::size_t hash = s.find('#');
            url_.query_start_ = offset(out().size());
            out() += '?';
            append_percent_encoded(out(), s.substr(1, hash == std::string_view::npos ? hash : hash - 1),
                                   url_detail::special_query_set);
            if (hash == std::string_view::npos) return {};
            s.remove_prefix(hash);
        }
        return fragment(s);
    }

    std::expected<void, UrlError> fragment(std::string_view s) {
        url_.fragment_start_ = offset(out().size());
        out() += '#';
        append_percent_encoded(out(), s.substr(1), url_detail::fragment_set);
        return {};
    }
};

std::expected<Url, UrlError> Url::parse(std::string_view input) { return UrlParser::parse(input, nullptr); }

std::expected<Url, UrlError> Url::parse(std::string_view input, const Url& base) {
    return UrlParser::parse(input, &base);
}

}  // namespace sondo
