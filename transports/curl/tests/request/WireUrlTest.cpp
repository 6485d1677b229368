#include "connection/CurlTypes.h"
#include "request/WireUrl.h"

#include <foundation/httpclient_core/HttpRequest.h>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace foundation::httpclient_curl::testing {
namespace {

WireUrl wireUrl(const std::string& text) {
    return WireUrl(core::HttpRequest(core::HttpMethod::GET, core::URL(text), {}));
}

std::string partOf(CURLU* url, CURLUPart which, unsigned int flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK) {
        return "none";
    }
    const CurlText owned(text);
    return text;
}

TEST(WireUrlTest, EncodesWhatMayNotStandInAUrlAndNothingElse) {
    for (unsigned int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const bool isUnsafe = byte <= 0x20 || byte >= 0x7F ||
                              std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos;
        std::array<char, 4> encoded{};
        std::snprintf(encoded.data(), encoded.size(), "%%%02X", byte);
        EXPECT_EQ(encodeUnsafe("a" + std::string(1, c) + "%b"),
                  "a" + (isUnsafe ? std::string(encoded.data()) : std::string(1, c)) + "%b")
            << byte;
    }
    EXPECT_EQ(encodeUnsafe(""), "");
    EXPECT_EQ(encodeUnsafe("\xC3\xA4 \xC3\xA4"), "%C3%A4%20%C3%A4");
}

TEST(WireUrlTest, SendsThePathAsItIs) {
    EXPECT_EQ(wireUrl("http://h/a/../b/./%2e?x=/../y").text(), "http://h/a/../b/./%2e?x=/../y");
    EXPECT_EQ(wireUrl("http://h").text(), "http://h/");
    EXPECT_EQ(wireUrl("http://h?x").text(), "http://h/?x");
    EXPECT_EQ(wireUrl("http://h/p#f?x").text().find('#'), std::string::npos);
}

TEST(WireUrlTest, OriginHasThePortOfTheScheme) {
    EXPECT_EQ(wireUrl("http://EXAMPLE.test/").origin(), (Origin{"http", "example.test", "80"}));
    EXPECT_EQ(wireUrl("http://example.test:80/").origin(), (Origin{"http", "example.test", "80"}));
    EXPECT_EQ(wireUrl("HTTPS://example.test/").origin(), (Origin{"https", "example.test", "443"}));
    EXPECT_EQ(wireUrl("https://example.test:8443/x").origin(),
              (Origin{"https", "example.test", "8443"}));
}

// Whatever is accepted goes to the host that libcurl will connect to.
TEST(WireUrlTest, RandomUrlsHaveTheOriginThatLibcurlReads) {
    constexpr unsigned int seed = 20261121;
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 random(seed);
    const std::vector<std::string> pieces{
        "http", "https", "HTTP", "ftp",       ":",        "://",   "/",     "//", "@", "\\",
        "h",    "a.b",   "A.B",  "127.0.0.1", "127.1",    "0x7f",  "[::1]", "[",  "]", "%2e",
        "%41",  "80",    "443",  "0",         "65536",    "00080", "?",     "#",  "&", "=",
        ".",    "..",    " ",    "\t",        "\xC3\xA4", "user",  ";",     "-",  "_", "e"};
    const auto pick = [&](std::size_t limit) {
        return std::uniform_int_distribution<std::size_t>(0, limit - 1)(random);
    };
    int accepted = 0;
    for (int round = 0; round < 30000; ++round) {
        std::string text = round % 2 == 0 ? "http://" : "";
        for (std::size_t i = 0, count = 1 + pick(8); i < count; ++i) {
            text += pieces[pick(pieces.size())];
        }
        std::optional<WireUrl> url;
        try {
            url.emplace(wireUrl(text));
        } catch (const std::exception&) {
            continue;
        }
        ++accepted;
        SCOPED_TRACE(text);
        const UrlHandle parsed(curl_url());
        ASSERT_EQ(curl_url_set(parsed.get(), CURLUPART_URL, url->text().c_str(), CURLU_PATH_AS_IS),
                  CURLUE_OK)
            << url->text();
        ASSERT_EQ(partOf(parsed.get(), CURLUPART_URL), url->text());
        ASSERT_EQ(partOf(parsed.get(), CURLUPART_SCHEME), url->origin().scheme);
        ASSERT_EQ(partOf(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT), url->origin().port);
        std::string host = partOf(parsed.get(), CURLUPART_HOST);
        for (char& c : host) {
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        ASSERT_EQ(host, url->origin().host);
        ASSERT_EQ(partOf(parsed.get(), CURLUPART_USER), "none");
        ASSERT_EQ(partOf(parsed.get(), CURLUPART_FRAGMENT), "none");
    }
    EXPECT_GT(accepted, 1000);
}

TEST(WireUrlTest, ResolvesLocations) {
    const WireUrl base = wireUrl("http://h:8080/a/b?q");
    EXPECT_EQ(base.resolve("c").text(), "http://h:8080/a/c");
    EXPECT_EQ(base.resolve("/c?d#e").text(), "http://h:8080/c?d");
    EXPECT_EQ(base.resolve("//other/x").text(), "http://other/x");
    EXPECT_EQ(base.resolve("https://other").text(), "https://other/");
    EXPECT_EQ(base.resolve("http://user:word@other/").text(), "http://other/");
    EXPECT_THROW(base.resolve("file:///x"), core::HttpRequestFailedException);
    EXPECT_THROW(base.resolve("http://"), core::HttpRequestFailedException);
}

// libcurl decodes it once and takes it for no URL when it reads the result.
TEST(WireUrlTest, RefusesADeleteCharacterInTheHost) {
    EXPECT_THROW(wireUrl("http://a\x7F"
                         "b/"),
                 core::HttpRequestFailedException);
    EXPECT_THROW(wireUrl("http://h/")
                     .resolve("http://a\x7F"
                              "b/"),
                 core::HttpRequestFailedException);
    EXPECT_THROW(wireUrl("http://h/").resolve("//a%7fb/"), core::HttpRequestFailedException);
}

TEST(WireUrlTest, DisplayHasNoQuery) {
    EXPECT_EQ(wireUrl("http://h/p?key=secret").display(), "http://h/p");
    EXPECT_EQ(wireUrl("http://h?secret").display(), "http://h/");
}

}  // namespace
}  // namespace foundation::httpclient_curl::testing
