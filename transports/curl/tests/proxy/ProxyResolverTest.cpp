#include "proxy/ProxyResolver.h"

#include <foundation/httpclient_core/HttpRequestFailedException.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace foundation::httpclient_curl::testing {
namespace {

const Origin httpOrigin{"http", "server.test", "80"};
const Origin httpsOrigin{"https", "server.test", "443"};

// A resolver made under exactly these variables.
ProxyResolver resolverUnder(const std::map<std::string, std::string>& variables) {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        ::unsetenv(name);
    }
    for (const auto& [name, value] : variables) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ProxyResolver resolver;
    for (const auto& [name, value] : variables) {
        ::unsetenv(name.c_str());
    }
    return resolver;
}

std::string infoFor(const ProxyResolver& resolver, const Origin& origin) {
    const auto proxy = resolver.proxyFor(origin, "");
    return proxy.has_value() ? proxy->info : "direct";
}

Proxy parsed(const std::string& url) {
    return resolverUnder({}).proxyFor(httpOrigin, url).value();
}

std::string failureOf(const std::string& url) {
    try {
        parsed(url);
    } catch (const httpclient_core::HttpRequestFailedException& failure) {
        return failure.what();
    }
    return "none";
}

TEST(ProxyResolverTest, TakesTheProxyOfTheEnvironmentByScheme) {
    const auto resolver =
        resolverUnder({{"http_proxy", "a.test:1"}, {"HTTPS_PROXY", "b.test:2"}, {"no_proxy", "x"}});
    EXPECT_EQ(infoFor(resolver, httpOrigin), "a.test:1");
    EXPECT_EQ(infoFor(resolver, httpsOrigin), "b.test:2");
    EXPECT_EQ(infoFor(resolver, {"http", "x", "80"}), "direct");
}

TEST(ProxyResolverTest, KnowsTheNamesOfTheVariables) {
    EXPECT_EQ(infoFor(resolverUnder({}), httpOrigin), "direct");
    EXPECT_EQ(infoFor(resolverUnder({{"HTTP_PROXY", "a.test:1"}}), httpOrigin), "direct");
    EXPECT_EQ(infoFor(resolverUnder({{"http_proxy", ""}}), httpOrigin), "direct");
    for (const char* name : {"all_proxy", "ALL_PROXY"}) {
        EXPECT_EQ(infoFor(resolverUnder({{name, "a.test:1"}}), httpOrigin), "a.test:1");
        EXPECT_EQ(infoFor(resolverUnder({{name, "a.test:1"}}), httpsOrigin), "a.test:1");
    }
    EXPECT_EQ(infoFor(resolverUnder({{"all_proxy", "a.test:1"}, {"https_proxy", "b.test:2"}}),
                      httpsOrigin),
              "b.test:2");
    EXPECT_EQ(infoFor(resolverUnder({{"http_proxy", "a.test:1"}, {"NO_PROXY", "*"}}), httpOrigin),
              "direct");
}

TEST(ProxyResolverTest, AnExplicitProxyServesEveryHost) {
    const auto resolver = resolverUnder({{"http_proxy", "a.test:1"}, {"no_proxy", "*"}});
    EXPECT_EQ(resolver.proxyFor(httpOrigin, "b.test:2")->info, "b.test:2");
}

TEST(ProxyResolverTest, TakesTheUserInformationApart) {
    const Proxy proxy = parsed("http://ann%40home:p%3Aw@proxy.test:3128/");
    EXPECT_EQ(proxy.url, "http://proxy.test:3128");
    EXPECT_EQ(proxy.info, "proxy.test:3128");
    EXPECT_EQ(proxy.user, "ann@home");
    EXPECT_EQ(proxy.password, "p:w");
    EXPECT_TRUE(proxy.hasCredentials);
    EXPECT_FALSE(parsed("http://proxy.test:3128").hasCredentials);
    EXPECT_TRUE(parsed("http://:@proxy.test:3128").hasCredentials);
}

TEST(ProxyResolverTest, KnowsSchemesAndTheirPorts) {
    EXPECT_EQ(parsed("proxy.test").url, "http://proxy.test:1080");
    EXPECT_EQ(parsed("http://proxy.test:80").url, "http://proxy.test:80");
    EXPECT_EQ(parsed("HTTPS://proxy.test").url, "https://proxy.test:443");
    EXPECT_EQ(parsed("http://[::1]:3128").info, "[::1]:3128");
    EXPECT_TRUE(parsed("https://proxy.test").speaksHttp);
    for (const char* scheme : {"socks4", "socks4a", "socks5", "socks5h"}) {
        const Proxy proxy = parsed(std::string(scheme) + "://proxy.test");
        EXPECT_EQ(proxy.url, std::string(scheme) + "://proxy.test:1080");
        EXPECT_FALSE(proxy.speaksHttp);
    }
}

TEST(ProxyResolverTest, RefusesWhatIsNoProxyWithoutRepeatingIt) {
    EXPECT_EQ(failureOf("http://ann:secret@bad host/"), "The URL of the proxy is malformed");
    EXPECT_EQ(failureOf("ftp://ann:secret@proxy.test"), "The scheme of the proxy is not supported");
    EXPECT_EQ(failureOf("file:///etc/passwd"), "The scheme of the proxy is not supported");
}

}  // namespace
}  // namespace foundation::httpclient_curl::testing
