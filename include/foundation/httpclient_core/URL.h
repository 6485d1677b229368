#pragma once
#include <foundation/httpclient_core/QueryParameters.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
namespace foundation::httpclient_core {

/// A URL, cut into its parts at fixed characters and printed back as it was.
///
/// The cut goes in this order, each time at the first place from the left, in what the earlier cuts left
/// over; nothing is validated, decoded, encoded or normalised:
/// 1. `#`: the fragment is what follows, wherever the `#` stands.
/// 2. `://`, anywhere: the protocol is what comes before. `"host/a?u=x://y"` has the protocol
///    `"host/a?u=x"`. Without it the protocol is empty.
/// 3. `/`: the authority is what comes before, the path begins with the `/`.
/// 4. `:` in the authority: the domain is what comes before, the port what follows.
/// 5. `?` in the path: the query follows. A `?` before any `/` is no query: `"web://host?x=1"` has the
///    domain `"host?x=1"`.
///
/// Deliberately not understood: user information and bracketed IPv6 addresses. Both are cut at their first
/// `:`, and what follows is no port number, so `"web://user:secret@host/"` and `"web://[::1]/"` throw.
///
/// The text printed by toAsciiString() is made of the parts as stored, and two URLs are equal when they
/// print the same. For `"web://host"` the path is empty, not `"/"`.
///
/// All parts are kept in one text, so that making, copying and printing a URL take one allocation each, and
/// the query is not decoded before it is asked for.
///
/// @par Thread safety
/// thread-compatible
///
/// @par Example
/// Cut into its parts and printed as it was:
/// @code{.cpp}
/// const URL url("web://server.test:8443/a/b?x=1&y=%20#top");
/// assert(url.getProtocol() == "web" && url.getDomain() == "server.test" && url.getPort() == 8443);
/// assert(url.getPath() == "/a/b" && url.getFragment() == "top");
/// assert(url.getQueryParameters().getParameterValue("y") == " ");
/// assert(url.toAsciiString() == "web://server.test:8443/a/b?x=1&y=%20#top");
/// @endcode
class FOUNDATION_HTTPCLIENT_CORE_API URL {
public:
    /// Cuts `text`, which must not be null, into its parts; `""` gives empty parts. Implicit: a text is taken
    /// where a URL is wanted.
    ///
    /// The port is read as std::stoi reads: leading white space and a sign are accepted, and what follows the
    /// digits is ignored (`"host:8080x"` has port 8080). An explicit `":0"` is stored as 0 and so prints as no
    /// port.
    ///
    /// The failures are not logged.
    /// @throws std::invalid_argument "invalid stoi argument" if a `:` stands in the authority and no digits
    /// follow, as in `"web://host:/x"`.
    /// @throws std::out_of_range "stoi argument out of range" if the number does not fit into 32 bits.
    /// @throws std::out_of_range "URL port out of uint16_t range: N", with the number N in decimal, if it is
    /// negative or above 65535: `"host:-1"` gives "URL port out of uint16_t range: -1".
    /// @{
    URL(const std::string& text);
    URL(const char* text);
    /// @}
    /// Copies every part, with one allocation. If assignment throws std::bad_alloc, the URL is unchanged.
    /// @{
    URL(const URL& other);
    URL& operator=(const URL& other);
    /// @}
    /// Takes over every part; allocates nothing. The URL that was moved from is left with empty parts. Moving a
    /// URL onto itself changes nothing.
    /// @{
    URL(URL&& other) noexcept;
    URL& operator=(URL&& other) noexcept;
    /// @}
    ~URL();

    /// Returns the text before `://`, in its own letter case; empty if there was none.
    std::string getProtocol() const;
    /// Returns the host as written, in its own letter case; may be empty.
    std::string getDomain() const;
    /// Returns the port; 0 means that none was given, a usual one is never filled in.
    std::uint16_t getPort() const noexcept;
    /// Returns the path as written, still encoded; begins with `/`, or is empty if the text had none.
    std::string getPath() const;
    /// Returns a copy of the query; changes to the copy do not reach the URL, see setQueryParameters().
    ///
    /// A query that was part of the text is decoded by each call, at the cost of constructing QueryParameters
    /// from it; keep the result where it is needed more than once.
    /// @throws std::bad_alloc if there is no memory.
    QueryParameters getQueryParameters() const;
    /// Returns the text after the first `#`, as written; empty if there was none or nothing followed it.
    std::string getFragment() const;
    /// Returns true if the fragment is not empty: false for `"web://h/p#"`.
    bool hasFragment() const noexcept;

    /// Replaces the protocol; empty: none, and `://` is left out. No setter validates, encodes or parses its
    /// argument: it is printed as it is, and so may be cut differently when the text is read again. Each but
    /// setPort() is linear in the length of the URL and throws std::bad_alloc if there is no memory; the URL
    /// is then unchanged.
    void setProtocol(std::string protocol);
    /// Replaces the domain; nothing is lower-cased or converted.
    void setDomain(std::string domain);
    /// Replaces the port; 0: none.
    void setPort(std::uint16_t port) noexcept;
    /// Replaces the path, to be given encoded and with its leading `/`: without it, path and domain run
    /// into each other.
    void setPath(std::string path);
    /// Replaces the query, which is printed by its QueryParameters::toUnencodedString().
    void setQueryParameters(QueryParameters queryParameters);
    /// Replaces the fragment, to be given without its `#`; empty: none.
    void setFragment(std::string fragment);

    /// Returns the URL as text: protocol and `://`, domain, `:` and port, path, query, `#` and fragment.
    ///
    /// A part that is empty, or a port that is 0, is left out with its mark. The query is
    /// QueryParameters::toUnencodedString(): what was parsed comes out as it was written, what was added later
    /// unencoded. Despite the name no byte is converted. One allocation.
    std::string toAsciiString() const;

    /// Returns true if both print the same text, byte by byte: `"web://Host"` differs from `"web://host"`.
    bool operator==(const URL& other) const;

private:
    // In the order in which they stand in the text, each with its mark: "web://", "host", "/path", "?query",
    // "#fragment". A part that is empty has no mark either. The port is not in the text.
    enum Part : std::uint8_t { Protocol, Domain, Path, Query, Fragment };

    void parse(std::string_view text);
    std::string_view part(Part which) const noexcept;
    void setPart(Part which, std::string_view text);

    std::string text_;
    std::array<std::size_t, Fragment> ends_{};  // Of each part but the last one, in the text.
    std::uint16_t port_ = 0;
    // What was set; null as long as the query is what its text decodes to.
    std::shared_ptr<const QueryParameters> queryParameters_;
};

/// Writes URL::toAsciiString() and returns the stream.
FOUNDATION_HTTPCLIENT_CORE_API std::ostream& operator<<(std::ostream& os, const URL& url);
}  // namespace foundation::httpclient_core
