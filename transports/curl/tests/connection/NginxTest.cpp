#include "servers/CertificateAuthority.h"
#include "servers/NginxServer.h"
#include "servers/SquidProxy.h"
#include "support/TestClient.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <vector>

namespace foundation::httpclient_curl::testing {
namespace {

class NginxTest : public BothRoads {
protected:
    static CertificateAuthority& authority() {
        static CertificateAuthority authority;
        return authority;
    }
    static const Certificate& tlsCertificate() {
        static const Certificate certificate = authority().issue("DNS:localhost");
        return certificate;
    }
    // The first lines of a server that speaks HTTP/2 over TLS on its first port.
    static std::string tlsServer() {
        return "server {\n    listen 127.0.0.1:@PORT0@ ssl http2;\n    ssl_certificate " +
               tlsCertificate().file + ";\n    ssl_certificate_key " + tlsCertificate().keyFile +
               ";\n";
    }
    static std::string tlsUrl(const NginxServer& server, const std::string& path = "/") {
        return "https://localhost:" + std::to_string(server.port()) + path;
    }
    static ClientConfiguration trusting() {
        return plainConfiguration().withCertificateFile(authority().file());
    }
};

INSTANTIATE_TEST_SUITE_P(Roads,
                         NginxTest,
                         ::testing::Values(Road::Synchronous, Road::Asynchronous),
                         roadName);

std::string noise(std::size_t size) {
    std::mt19937 random(1);
    std::string text(size, '\0');
    std::generate(text.begin(), text.end(), [&random] { return static_cast<char>(random()); });
    return text;
}

TEST_P(NginxTest, ServesAPartOfAFile) {
    const NginxServer server("server { listen 127.0.0.1:@PORT0@; root @FOLDER@/www; }",
                             {{"file", "0123456789"}});
    TestClient client;
    client->setClientConfiguration(plainConfiguration());
    const Outcome part = client.run(
        HttpRequest(HttpMethod::GET, server.url("/file"), {{"Range", "bytes=2-4"}}), GetParam());
    ASSERT_EQ(part.error, nullptr) << part.message();
    EXPECT_EQ(part.code(), HttpResponseCode::PartialContent);
    EXPECT_EQ(part.body(), "234");
    const Outcome beyond = client.run(
        HttpRequest(HttpMethod::GET, server.url("/file"), {{"Range", "bytes=90-"}}), GetParam());
    EXPECT_EQ(beyond.code(), HttpResponseCode::RangeNotSatisfiable);
}

TEST_P(NginxTest, ResumesADownloadWhoseServerProcessWasKilled) {
    const std::string content = noise(1500000);
    const NginxServer server(
        "server { listen 127.0.0.1:@PORT0@; root @FOLDER@/www; limit_rate 1500k; }",
        {{"file", content}});
    TestClient client;
    std::vector<Attempt> attempts;
    client->setClientConfiguration(ClientConfiguration().withResumeOnRetry(true).withRetryStrategy(
        recordingStrategy(attempts, [](const Attempt& attempt, int total) {
            // The master needs a moment for the next worker.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return !attempt.error.empty() && total < 10;
        })));
    std::atomic<int> kills{0};
    HttpRequest request(HttpMethod::GET, server.url("/file"), {});
    request.setProgressCallback([&](const Progress& progress) {
        if (progress.downloaded > 400000 && kills == 0) {
            ++kills;
            server.killWorkers();
        }
        return ProgressResult::Continue;
    });
    const Outcome outcome = client.run(std::move(request), GetParam());
    ASSERT_EQ(outcome.error, nullptr) << outcome.message();
    EXPECT_EQ(kills, 1);
    EXPECT_EQ(attempts.size(), 2U);
    EXPECT_TRUE(outcome.body() == content);
    // It was continued, not begun again.
    EXPECT_NE(server.folder().read("access.log").find("\" 206 "), std::string::npos);
}

TEST_P(NginxTest, UsesAConnectionAgain) {
    const NginxServer server(
        "server { listen 127.0.0.1:@PORT0@; location / { return 200 $connection; } }");
    TestClient client;
    client->setClientConfiguration(plainConfiguration().withMaxThreads(1));
    const std::string first = client.get(server.url(), GetParam()).body();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(client.get(server.url(), GetParam()).body(), first);
    }
    client->closeIdleConnections();
    EXPECT_NE(client.get(server.url(), GetParam()).body(), first);
}

TEST_P(NginxTest, SpeaksHttp2OverTls) {
    const NginxServer server(tlsServer() +
                             "location / { return 200 \"$server_protocol $http_x_test\"; } }");
    TestClient client;
    client->setClientConfiguration(trusting());
    const Outcome outcome =
        client.run(HttpRequest(HttpMethod::GET, tlsUrl(server), {{"X-Test", "yes"}}), GetParam());
    ASSERT_EQ(outcome.error, nullptr) << outcome.message();
    EXPECT_EQ(outcome.body(), "HTTP/2.0 yes");
    EXPECT_EQ(outcome.response.getResponseCodeReason(), "OK");
}

// HTTP/2 knows none. nginx does not know gzip as one either, but it says in which version it was asked.
TEST_P(NginxTest, TransferCodingsOfTheCallerTravelByHttp1) {
    const NginxServer server(tlsServer() + "location / { return 200 \"$server_protocol\"; } }");
    TestClient client;
    client->setClientConfiguration(trusting());
    for (const bool isCoded : {true, false}) {
        HttpRequest request(HttpMethod::PUT, tlsUrl(server), {});
        request.setRequestBody("body");
        request.removeHeader("Content-Length");
        request.setHeaderValue("Transfer-Encoding", isCoded ? "gzip, chunked" : "chunked");
        const Outcome outcome = client.run(std::move(request), GetParam());
        ASSERT_EQ(outcome.error, nullptr) << outcome.message();
        EXPECT_EQ(outcome.code(),
                  isCoded ? HttpResponseCode::NotImplemented : HttpResponseCode::OK);
    }
    const std::string log = server.folder().read("access.log");
    EXPECT_NE(log.find("\"PUT / HTTP/1.1\" 501 "), std::string::npos) << log;
    EXPECT_NE(log.find("\"PUT / HTTP/2.0\" 200 "), std::string::npos) << log;
}

TEST_P(NginxTest, ReachesAUnixDomainSocket) {
    const NginxServer server(
        "server { listen 127.0.0.1:@PORT0@; listen unix:@FOLDER@/socket; "
        "location / { return 200 \"$server_addr $host\"; } }");
    TestClient client;
    ClientConfiguration configuration =
        plainConfiguration().withDomainSocketPath(server.folder() / "socket");
    // A socket needs no proxy.
    Access::setProxyUrl(configuration, "http://127.0.0.1:1");
    client->setClientConfiguration(configuration);
    const Outcome outcome = client.get("http://somewhere.invalid/", GetParam());
    ASSERT_EQ(outcome.error, nullptr) << outcome.message();
    EXPECT_EQ(outcome.body(), "unix:" + (server.folder() / "socket") + " somewhere.invalid");
}

// Sends a number of requests with `parallel` under way at once; gives the errors.
std::vector<std::string> sendMany(TestClient& client,
                                  HttpMethod method,
                                  const std::string& url,
                                  int count,
                                  int parallel) {
    std::mutex mutex;
    std::condition_variable changed;
    int underWay = 0;
    std::vector<std::string> errors;
    for (int i = 0; i < count; ++i) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return underWay < parallel; });
            ++underWay;
        }
        HttpRequest request(method, url + std::to_string(i), {});
        if (method == HttpMethod::POST) {
            request.setRequestBody("payload " + std::to_string(i));
        }
        client->makeAsyncRequest(
            std::move(request), [&](HttpRequest, HttpResponse response, std::exception_ptr error) {
                const std::lock_guard lock(mutex);
                if (error != nullptr) {
                    errors.push_back(messageOf(error));
                } else if (response.getResponseCode() != HttpResponseCode::OK) {
                    errors.push_back(to_string(response.getResponseCode()));
                }
                --underWay;
                changed.notify_all();
            });
    }
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return underWay == 0; });
    return errors;
}

// How often each number was asked for, by the server's log.
std::map<std::string, int> served(const NginxServer& server) {
    std::istringstream log(server.folder().read("access.log"));
    std::map<std::string, int> counts;
    for (std::string line; std::getline(log, line);) {
        const std::size_t at = line.find("/item/");
        if (at != std::string::npos && line.find("\" 200 ") != std::string::npos) {
            const std::size_t begin = at + 6;
            ++counts[line.substr(begin, line.find(' ', begin) - begin)];
        }
    }
    return counts;
}

class GoAwayTest : public NginxTest {
protected:
    // Tells the client to go away after every tenth request of a connection.
    static std::string shortLived() {
        return tlsServer() +
               "keepalive_requests 10;\nlocation / { client_body_buffer_size 16k; "
               "return 200 ok; } }";
    }
};

INSTANTIATE_TEST_SUITE_P(Roads, GoAwayTest, ::testing::Values(Road::Asynchronous), roadName);

TEST_P(GoAwayTest, GetsSurviveTheEndOfTheirConnection) {
    const NginxServer server(shortLived());
    TestClient client;
    client->setClientConfiguration(trusting().withMaxThreads(2).withMaxRequestsPerThread(16));
    const auto errors = sendMany(client, HttpMethod::GET, tlsUrl(server, "/item/"), 600, 32);
    EXPECT_TRUE(errors.empty()) << errors.size() << " failed, one with " << errors.front();
}

TEST_P(GoAwayTest, PostsAreRepeatedOnlyWhereTheServerDidNothing) {
    const NginxServer server(shortLived());
    TestClient client;
    client->setClientConfiguration(trusting().withMaxThreads(2).withMaxRequestsPerThread(16));
    constexpr int count = 2000;
    const auto errors = sendMany(client, HttpMethod::POST, tlsUrl(server, "/item/"), count, 32);
    // Where a connection has no other stream left, libcurl gives up by itself ("framing layer").
    std::cout << errors.size() << " of " << count << " requests failed\n";
    EXPECT_LE(errors.size(), 20U) << errors.front();
    const auto counts = served(server);
    EXPECT_GE(counts.size() + errors.size(), static_cast<std::size_t>(count));
    for (const auto& [item, times] : counts) {
        EXPECT_EQ(times, 1) << "item " << item;
    }
}

class HstsTest : public NginxTest {
protected:
    static std::string strictServer() {
        return tlsServer() +
               "add_header Strict-Transport-Security max-age=1000 always;\n"
               "location /away { return 302 /answer; }\n"
               "location / { return 200 \"$scheme $http_authorization\"; } }";
    }
    // What is no TLS, this port answers with 400.
    static std::string plainUrl(const NginxServer& server, const std::string& path = "/") {
        return "http://localhost:" + std::to_string(server.port()) + path;
    }
};

INSTANTIATE_TEST_SUITE_P(Roads,
                         HstsTest,
                         ::testing::Values(Road::Synchronous, Road::Asynchronous),
                         roadName);

TEST_P(HstsTest, GoesByHttpsOnceTheHostHasAskedForIt) {
    const NginxServer server(strictServer());
    TestClient client;
    client->setClientConfiguration(trusting());
    EXPECT_EQ(client.get(plainUrl(server), GetParam()).code(), HttpResponseCode::BadRequest);
    EXPECT_EQ(client.get(tlsUrl(server), GetParam()).code(), HttpResponseCode::OK);
    const Outcome upgraded = client.get(plainUrl(server, "/x?y"), GetParam());
    ASSERT_EQ(upgraded.error, nullptr) << upgraded.message();
    EXPECT_EQ(upgraded.body(), "https ");
    EXPECT_EQ(upgraded.response.getTransactionReport().effectiveURL().toAsciiString(),
              tlsUrl(server, "/x?y"));
    EXPECT_EQ(upgraded.response.getTransactionReport().redirectCount(), 0);
    // In memory only: another client knows nothing of it.
    TestClient other;
    other->setClientConfiguration(trusting());
    EXPECT_EQ(other.get(plainUrl(server), GetParam()).code(), HttpResponseCode::BadRequest);
}

TEST_P(HstsTest, ServesBothRoads) {
    const NginxServer server(strictServer());
    TestClient client;
    client->setClientConfiguration(trusting());
    const Road other = GetParam() == Road::Synchronous ? Road::Asynchronous : Road::Synchronous;
    EXPECT_EQ(client.get(tlsUrl(server), other).code(), HttpResponseCode::OK);
    EXPECT_EQ(client.get(plainUrl(server), GetParam()).body(), "https ");
}

TEST_P(HstsTest, DoesNothingWhereItIsSwitchedOff) {
    const NginxServer server(strictServer());
    TestClient client;
    client->setClientConfiguration(trusting().withHstsEnabled(false));
    EXPECT_EQ(client.get(tlsUrl(server), GetParam()).code(), HttpResponseCode::OK);
    EXPECT_EQ(client.get(plainUrl(server), GetParam()).code(), HttpResponseCode::BadRequest);
    // Nor does a request without it heed what another one has learnt.
    client->setClientConfiguration(trusting());
    EXPECT_EQ(client.get(tlsUrl(server), GetParam()).code(), HttpResponseCode::OK);
    EXPECT_EQ(client.get(plainUrl(server), GetParam()).code(), HttpResponseCode::OK);
    client->setClientConfiguration(trusting().withHstsEnabled(false));
    EXPECT_EQ(client.get(plainUrl(server), GetParam()).code(), HttpResponseCode::BadRequest);
}

TEST_P(HstsTest, KeepsCredentialsOnTheUpgradedOrigin) {
    const NginxServer server(strictServer());
    TestClient client;
    client->setClientConfiguration(trusting());
    EXPECT_EQ(client.get(tlsUrl(server), GetParam()).code(), HttpResponseCode::OK);
    const Outcome outcome = client.run(
        HttpRequest(HttpMethod::GET, plainUrl(server, "/away"), {{"Authorization", "Bearer t"}}),
        GetParam());
    ASSERT_EQ(outcome.error, nullptr) << outcome.message();
    EXPECT_EQ(outcome.body(), "https Bearer t");
    EXPECT_EQ(outcome.response.getTransactionReport().redirectCount(), 1);
    EXPECT_EQ(outcome.response.getTransactionReport().effectiveURL().toAsciiString(),
              tlsUrl(server, "/answer"));
}

// The upgrade turns a request to the proxy into a tunnel, which Digest has to be answered for anew.
TEST_P(HstsTest, WorksThroughAProxyThatWantsDigest) {
    const NginxServer server(strictServer());
    const SquidProxy squid(SquidProxy::Scheme::Digest);
    TestClient client;
    ClientConfiguration configuration = trusting();
    Access::setProxyUrl(configuration,
                        "http://ann:right%20one@127.0.0.1:" + std::to_string(squid.port()));
    client->setClientConfiguration(configuration);
    EXPECT_EQ(client.get(tlsUrl(server), GetParam()).code(), HttpResponseCode::OK);
    client->closeIdleConnections();
    const Outcome upgraded = client.get(plainUrl(server), GetParam());
    ASSERT_EQ(upgraded.error, nullptr) << upgraded.message();
    EXPECT_EQ(upgraded.body(), "https ");
}

class CountingPrompt final : public ProxyCredentialPrompt {
public:
    std::optional<ProxyCredentials> promptForCredentials(bool, int, std::int64_t) override {
        ++asked;
        return ProxyCredentials("ann", "right one");
    }
    std::atomic<int> asked{0};
};

// The server at the other end of a tunnel must not get the user to type the proxy's password.
class SharedConnectionTest : public NginxTest {
protected:
    // The numbers of the connections on which requests came that were sent at once.
    static std::set<std::string> connectionsOfFour(const std::string& url) {
        CurlHttpClient client;
        client.setClientConfiguration(trusting().withMaxThreads(1).withMaxRequestsPerThread(4));
        std::vector<std::future<HttpResponse>> answers;
        for (int i = 0; i < 4; ++i) {
            answers.push_back(client.makeAsyncRequest(HttpRequest(HttpMethod::GET, url, {})).first);
        }
        std::set<std::string> connections;
        for (std::future<HttpResponse>& answer : answers) {
            connections.insert(answer.get().getResponseBodyString());
        }
        return connections;
    }
};

TEST_F(SharedConnectionTest, RequestsOfOneThreadWaitForAnHttp2ConnectionThatIsBeingMade) {
    const NginxServer server(tlsServer() + "location / { return 200 $connection; } }");
    EXPECT_EQ(connectionsOfFour(tlsUrl(server)).size(), 1);
}

TEST_P(NginxTest, ARefusalFromInsideATunnelAsksNobody) {
    const NginxServer server(tlsServer() +
                             "add_header Proxy-Authenticate 'Basic realm=\"x\"' always;\n"
                             "add_header QZ-Internal-Proxy-Info 127.0.0.1:1 always;\n"
                             "location / { return 407; } }");
    const SquidProxy squid(SquidProxy::Scheme::Basic);
    const auto prompt = std::make_shared<CountingPrompt>();
    TestClient client(prompt);
    ClientConfiguration configuration = trusting();
    Access::setProxyUrl(configuration,
                        "http://ann:right%20one@127.0.0.1:" + std::to_string(squid.port()));
    client->setClientConfiguration(configuration);
    const Outcome outcome = client.get(tlsUrl(server), GetParam());
    ASSERT_EQ(outcome.error, nullptr) << outcome.message();
    EXPECT_EQ(outcome.code(), HttpResponseCode::ProxyAuthenticationRequired);
    EXPECT_FALSE(outcome.response.hasHeader("QZ-Internal-Proxy-Info"));
    EXPECT_EQ(prompt->asked, 0);
}

}  // namespace
}  // namespace foundation::httpclient_curl::testing
