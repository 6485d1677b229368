#include "report/FailureText.h"

#include "entity/ContentRange.h"

#include <foundation/httpclient_core/HttpRequestCancelledException.h>
#include <foundation/httpclient_core/HttpRequestFailedException.h>
#include <foundation/httpclient_core/HttpRequestTimeoutException.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace foundation::httpclient_tool {
namespace {

using namespace httpclient_core;

struct Advice {
    ExitCode code;
    const char* text;
};

const char* tryLater(const RequestFacts& facts) {
    return facts.isRepeated ? "try again later, or with more --retries" : "try again later";
}

struct Hint {
    std::string_view part;  ///< Of the text of a failure that passes with no retry.
    const char* text;
};

constexpr std::array<Hint, 10> hints = {{
    {"Request body ended after", "check the body and the header Content-Length"},
    {"of the request is no length", "check the header Content-Length"},
    {"two different Content-Length headers", "check the header Content-Length"},
    {"of the request is no token", "check the headers"},
    {"names no usable URL", "check the URL"},
    {"has no clear host", "check the URL"},
    {"is neither http nor https", "the server sends elsewhere; check the URL"},
    {"The URL of the proxy", "check --proxy, or the proxy that the environment names"},
    {"The scheme of the proxy", "check --proxy, or the proxy that the environment names"},
    {"annot read the file part", "check the file"},
}};

// The transport ends the text of a failure that libcurl found with "(libcurl N)"; 0 without it.
std::int64_t libcurlNumber(std::string_view text) {
    constexpr std::string_view marker = "(libcurl ";
    const std::size_t at = text.rfind(marker);
    if (at == std::string_view::npos || !text.ends_with(')')) {
        return 0;
    }
    text.remove_prefix(at + marker.size());
    text.remove_suffix(1);
    return parseSize(text).value_or(0);
}

// All that libcurl tells about TLS: 35 handshake, 53 and 54 engine, 58 and 59 own certificate and ciphers,
// 60 and 77 certificates, 66 engine, 80 close, 82 revocation list, 83 issuer, 90 pinned key, 91 status.
bool isAboutTls(std::int64_t number) {
    constexpr std::array<std::int64_t, 12> numbers = {35, 53, 54, 58, 59, 60,
                                                      66, 77, 80, 83, 90, 91};
    return number == 82 || std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

const char* adviceForTls(std::int64_t number) {
    switch (number) {
        case 35:  // also a connection that is cut in the handshake
            return "check that the server speaks TLS 1.2 or later at that port, or try again later";
        case 77:
            return "name a file of certificates in PEM form with --cacert";
        default:
            return "check the host name, or name the right certificates with --cacert";
    }
}

Advice adviceFor(std::string_view text, const RequestFacts& facts) {
    const std::int64_t number = libcurlNumber(text);
    if (isAboutTls(number)) {
        return {ExitCode::Tls, adviceForTls(number)};
    }
    if (text.find("Maximum number of redirects") != std::string_view::npos) {
        return {ExitCode::TooManyRedirects, "check the URL, or allow more with --max-redirects"};
    }
    for (const Hint& hint : hints) {
        if (text.find(hint.part) != std::string_view::npos) {
            return {ExitCode::Failed, hint.text};
        }
    }
    switch (number) {
        case 1:
        case 3:
            return {ExitCode::Failed, "check the URL"};
        case 5:
            return {ExitCode::Failed, "check the proxy's host name"};
        case 6:
            return {ExitCode::Failed, "check the host name and the network"};
        case 7:
            return {ExitCode::Failed, facts.usesSocket ? "check the path of --unix-socket"
                                                       : "check host and port, or try again later"};
        default:
            return {ExitCode::Failed, tryLater(facts)};
    }
}

const char* adviceForRedirection(const HttpResponse& response) {
    if (response.getResponseCode() == HttpResponseCode::NotModified) {
        return "to get it all the same, leave out If-None-Match and If-Modified-Since";
    }
    return response.hasHeader("Location")
               ? "ask for the URL it names, or allow more --max-redirects"
               : "it names no other URL; check the URL";
}

const char* adviceForServerError(HttpResponseCode code, const RequestFacts& facts) {
    constexpr HttpResponseCode networkAuthenticationRequired{511};
    switch (code) {
        case HttpResponseCode::NotImplemented:
        case HttpResponseCode::HTTPVersionNotSupported:
        case HttpResponseCode::NotExtended:
            return "the server cannot do that; check the request";
        case networkAuthenticationRequired:
            return "log in to the network first";
        default:
            return tryLater(facts);
    }
}

Advice adviceFor(const HttpResponse& response, const RequestFacts& facts) {
    const HttpResponseCode code = response.getResponseCode();
    const bool isProxys = response.hasHeader("QZ-Internal-Proxy-Info");
    if (code == HttpResponseCode::ProxyAuthenticationRequired && isProxys) {
        return {
            ExitCode::ProxyAuthentication,
            "give the right user name and password, as in --proxy http://USER:PASSWORD@HOST:PORT"};
    }
    if (isRedirection(code)) {
        return {ExitCode::Redirection, adviceForRedirection(response)};
    }
    if (isServerError(code)) {
        return {ExitCode::ServerError, adviceForServerError(code, facts)};
    }
    switch (code) {
        case HttpResponseCode::Unauthorized:
            return {ExitCode::ClientError, "send credentials, as with -H 'Authorization: ...'"};
        case HttpResponseCode::Forbidden:
            return {ExitCode::ClientError, "ask for access, or send other credentials"};
        case HttpResponseCode::NotFound:
        case HttpResponseCode::Gone:
            return {ExitCode::ClientError, "check the URL"};
        case HttpResponseCode::RequestTimeout:
        case HttpResponseCode::TooManyRequests:
            return {ExitCode::ClientError, tryLater(facts)};
        default:
            return {isClientError(code) ? ExitCode::ClientError : ExitCode::Failed,
                    "check the request; -i shows the answer's headers"};
    }
}

Failure failureFor(const std::exception_ptr& error, const RequestFacts& facts) {
    const std::string& url = facts.url;
    try {
        std::rethrow_exception(error);
    } catch (const Failure& failure) {
        return failure;
    } catch (const HttpRequestTimeoutException&) {
        return {
            ExitCode::TimedOut,
            url +
                ": timed out; try again, or allow more with --idle-timeout and --connect-timeout"};
    } catch (const HttpRequestCancelledException&) {
        return {ExitCode::Failed, url + ": cancelled; try again"};
    } catch (const HttpRequestFailedException& failure) {
        const std::string text = failure.what();
        const Advice advice = adviceFor(text, facts);
        // What libcurl found names the URL; what was found in the answer does not.
        const bool namesPlace = text.find("://") != std::string::npos;
        return {advice.code, (namesPlace ? text : url + ": " + text) + "; " + advice.text};
    } catch (const std::exception& failure) {
        return {ExitCode::Failed, url + ": " + failure.what() + "; try again"};
    } catch (...) {
        return {ExitCode::Failed, url + ": unknown error; try again"};
    }
}

}  // namespace

bool isSuccessful(const Outcome& outcome) noexcept {
    return outcome.error == nullptr && isSuccess(outcome.response.getResponseCode());
}

Failure failureFor(const Outcome& outcome, const RequestFacts& facts) {
    if (outcome.error != nullptr) {
        return failureFor(outcome.error, facts);
    }
    const Advice advice = adviceFor(outcome.response, facts);
    return {advice.code, facts.url + ": HTTP status " +
                             to_string(outcome.response.getResponseCode()) + " " +
                             outcome.response.getResponseCodeReason() + "; " + advice.text};
}

}  // namespace foundation::httpclient_tool
