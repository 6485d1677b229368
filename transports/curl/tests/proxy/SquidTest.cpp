#include "servers/SquidProxy.h"
#include "servers/TlsServer.h"
#include "support/TestClient.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <optional>

namespace foundation::httpclient_curl::testing {
namespace {

// Gives its answers in turn, then declines. Takes its time, so that others come meanwhile.
class SlowPrompt final : public ProxyCredentialPrompt {
public:
    explicit SlowPrompt(std::deque<ProxyCredentials> answers,
                        std::chrono::milliseconds delay = std::chrono::milliseconds(0))
        : answers_(std::move(answers)), delay_(delay) {}

    std::optional<ProxyCredentials> promptForCredentials(bool, int, std::int64_t) override {
        ++asked;
        std::this_thread::sleep_for(delay_);
        const std::lock_guard lock(mutex_);
        if (answers_.empty()) {
            return std::nullopt;
        }
        const ProxyCredentials answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    std::atomic<int> asked{0};

private:
    std::mutex mutex_;
    std::deque<ProxyCredentials> answers_;
    std::chrono::milliseconds delay_;
};

const ProxyCredentials rightAnswer("ann", "right one");
const ProxyCredentials wrongAnswer("ann", "wrong one");

std::string withLogin(const SquidProxy& squid) {
    return "http://ann:right%20one@127.0.0.1:" + std::to_string(squid.port());
}

ClientConfiguration through(const std::string& proxyUrl) {
    ClientConfiguration configuration = plainConfiguration();
    Access::setProxyUrl(configuration, proxyUrl);
    return configuration;
}

LoopbackServer::Handler echo() {
    return [](const ReceivedRequest& request, Connection& connection) {
        connection.sendResponse(200, "OK", {},
                                request.method + " " + std::to_string(request.body.size()));
    };
}

// Posts a body of so many bytes, which the server counts.
void postThrough(TestClient& client, const LoopbackServer& server, std::size_t size, Road road) {
    HttpRequest request(HttpMethod::POST, server.url(), {});
    request.setRequestBody(std::string(size, 'b'));
    const Outcome outcome = client.run(std::move(request), road);
    EXPECT_EQ(outcome.error, nullptr) << outcome.message();
    EXPECT_EQ(outcome.body(), "POST " + std::to_string(size));
}

struct Way {
    Road road;
    SquidProxy::Scheme scheme;

    friend std::ostream& operator<<(std::ostream& os, const Way& way) {
        const char* const names[] = {"Basic", "Digest", "Both"};
        return os << way.road << names[static_cast<int>(way.scheme)];
    }
};

class SquidTest : public ::testing::TestWithParam<Way> {
protected:
    void TearDown() override {
        if (HasFailure()) {
            std::cout << "squid's log:\n" << squid.accessLog();
        }
    }

    Road road() const { return GetParam().road; }

    // At once, with a prompt that is open for as long as the others take to be refused.
    void expectSixtyFourPass(std::deque<ProxyCredentials> answers, int questions) {
        LoopbackServer server(echo());
        const auto prompt =
            std::make_shared<SlowPrompt>(std::move(answers), std::chrono::milliseconds(300));
        TestClient client(prompt);
        client->setClientConfiguration(
            through(squid.url()).withMaxThreads(4).withMaxRequestsPerThread(16));
        std::vector<std::future<Outcome>> outcomes;
        for (int i = 0; i < 64; ++i) {
            outcomes.push_back(
                std::async(std::launch::async, [&] { return client.get(server.url(), road()); }));
        }
        for (auto& future : outcomes) {
            const Outcome outcome = future.get();
            ASSERT_EQ(outcome.error, nullptr) << outcome.message();
            EXPECT_EQ(outcome.body(), "GET 0");
        }
        EXPECT_EQ(prompt->asked, questions);
    }

    SquidProxy squid{GetParam().scheme};
};

INSTANTIATE_TEST_SUITE_P(Ways,
                         SquidTest,
                         ::testing::Values(Way{Road::Synchronous, SquidProxy::Scheme::Basic},
                                           Way{Road::Asynchronous, SquidProxy::Scheme::Basic},
                                           Way{Road::Synchronous, SquidProxy::Scheme::Digest},
                                           Way{Road::Asynchronous, SquidProxy::Scheme::Digest},
                                           Way{Road::Synchronous, SquidProxy::Scheme::Both},
                                           Way{Road::Asynchronous, SquidProxy::Scheme::Both}),
                         [](const ::testing::TestParamInfo<Way>& way) {
                             return ::testing::PrintToString(way.param);
                         });

TEST_P(SquidTest, PassesWithTheCredentialsOfTheProxyUrl) {
    LoopbackServer server(echo());
    TestClient client;
    client->setClientConfiguration(through(withLogin(squid)));
    for (int i = 0; i < 3; ++i) {
        const Outcome outcome = client.get(server.url("/x?y=1"), road());
        ASSERT_EQ(outcome.error, nullptr) << outcome.message();
        EXPECT_EQ(outcome.body(), "GET 0");
    }
    EXPECT_LE(squid.refusals(), 1);
    for (const ReceivedRequest& request : server.requests()) {
        EXPECT_FALSE(request.hasHeader("Proxy-Authorization"));
    }
}

TEST_P(SquidTest, AsksAgainAfterAWrongPassword) {
    LoopbackServer server(echo());
    const auto prompt = std::make_shared<SlowPrompt>(std::deque{wrongAnswer, rightAnswer});
    TestClient client(prompt);
    client->setClientConfiguration(through(squid.url()));
    const Outcome outcome = client.get(server.url(), road());
    ASSERT_EQ(outcome.error, nullptr) << outcome.message();
    EXPECT_EQ(outcome.body(), "GET 0");
    EXPECT_EQ(prompt->asked, 2);
    const int refusals = squid.refusals();
    EXPECT_EQ(client.get(server.url(), road()).body(), "GET 0");
    EXPECT_EQ(squid.refusals(), refusals);
    EXPECT_EQ(prompt->asked, 2);
}

TEST_P(SquidTest, OpensTunnelsWithTheAnswerOfThePrompt) {
    CertificateAuthority authority;
    const TlsServer server(authority.issue("IP:127.0.0.1"));
    const auto prompt = std::make_shared<SlowPrompt>(std::deque{wrongAnswer, rightAnswer});
    TestClient client(prompt);
    client->setClientConfiguration(through(squid.url()).withCertificateFile(authority.file()));
    for (int i = 0; i < 3; ++i) {
        const Outcome outcome = client.get(server.url("127.0.0.1"), road());
        ASSERT_EQ(outcome.error, nullptr) << outcome.message();
        EXPECT_EQ(outcome.code(), HttpResponseCode::OK);
        // Not what the proxy said when it opened the tunnel.
        EXPECT_EQ(outcome.response.getResponseCodeReason(), "ok");
        EXPECT_TRUE(outcome.response.hasHeader("Content-Type"));
    }
    EXPECT_EQ(prompt->asked, 2);
    // Without a login, again for the core, and once for the wrong password.
    EXPECT_EQ(squid.refusals(), 3);
}

TEST_P(SquidTest, OpensTunnelsWithTheCredentialsOfTheProxyUrl) {
    CertificateAuthority authority;
    const TlsServer server(authority.issue("IP:127.0.0.1"));
    TestClient client;
    client->setClientConfiguration(through(withLogin(squid)).withCertificateFile(authority.file()));
    for (int i = 0; i < 3; ++i) {
        const Outcome outcome = client.get(server.url("127.0.0.1"), road());
        ASSERT_EQ(outcome.error, nullptr) << outcome.message();
        EXPECT_EQ(outcome.code(), HttpResponseCode::OK);
        // Not what the proxy said when it opened the tunnel.
        EXPECT_EQ(outcome.response.getResponseCodeReason(), "ok");
        EXPECT_TRUE(outcome.response.hasHeader("Content-Type"));
        client->closeIdleConnections();
    }
    EXPECT_LE(squid.refusals(), 1);
}

TEST_P(SquidTest, DeliversTheRefusalOfATunnelWhenTheUserDeclines) {
    CertificateAuthority authority;
    const TlsServer server(authority.issue("IP:127.0.0.1"));
    const auto prompt = std::make_shared<SlowPrompt>(std::deque<ProxyCredentials>());
    TestClient client(prompt);
    client->setClientConfiguration(through(squid.url()).withCertificateFile(authority.file()));
    const Outcome outcome = client.get(server.url("127.0.0.1"), road());
    ASSERT_EQ(outcome.error, nullptr) << outcome.message();
    EXPECT_EQ(outcome.code(), HttpResponseCode::ProxyAuthenticationRequired);
    EXPECT_EQ(outcome.body(), "");
    EXPECT_EQ(prompt->asked, 1);
}

TEST_P(SquidTest, CarriesABodyOfThreeMegabytes) {
    LoopbackServer server(echo());
    const auto prompt = std::make_shared<SlowPrompt>(std::deque{rightAnswer});
    TestClient client(prompt);
    client->setClientConfiguration(through(squid.url()));
    for (int i = 0; i < 2; ++i) {
        postThrough(client, server, 3000000, road());
    }
    EXPECT_EQ(prompt->asked, 1);
}

TEST_P(SquidTest, CarriesABodyWithTheCredentialsOfTheProxyUrl) {
    LoopbackServer server(echo());
    TestClient client;
    client->setClientConfiguration(through(withLogin(squid)));
    for (int i = 0; i < 2; ++i) {
        postThrough(client, server, 3000000, road());
    }
    EXPECT_LE(squid.refusals(), 1);
}

TEST_P(SquidTest, SixtyFourParallelRequestsAskOnce) {
    expectSixtyFourPass(std::deque{rightAnswer}, 1);
}

TEST_P(SquidTest, SixtyFourParallelRequestsAskTwiceAfterAWrongPassword) {
    expectSixtyFourPass(std::deque{wrongAnswer, rightAnswer}, 2);
}

class SquidNonceTest : public BothRoads {};

INSTANTIATE_TEST_SUITE_P(Roads,
                         SquidNonceTest,
                         ::testing::Values(Road::Synchronous, Road::Asynchronous),
                         roadName);

// A nonce that serves two requests: refused are the first request, its repetition for the core, and then
// every time the nonces are used up.
TEST_P(SquidNonceTest, SixRequestsCostAtMostFourRefusals) {
    const SquidProxy squid(SquidProxy::Scheme::Digest, 2);
    LoopbackServer server(echo());
    const auto prompt = std::make_shared<SlowPrompt>(std::deque{rightAnswer});
    TestClient client(prompt);
    client->setClientConfiguration(through(squid.url()));
    for (int i = 0; i < 6; ++i) {
        const Outcome outcome = client.get(server.url(), GetParam());
        ASSERT_EQ(outcome.error, nullptr) << outcome.message();
        ASSERT_EQ(outcome.body(), "GET 0");
    }
    const int refusals = squid.refusals();
    EXPECT_LE(refusals, 4) << squid.accessLog();
    std::cout << refusals << " x 407 for 6 requests\n";
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(client.get(server.url(), GetParam()).body(), "GET 0");
    }
    // Else the nonces are not used up, and nothing was tested.
    EXPECT_GT(squid.refusals(), refusals) << squid.accessLog();
    EXPECT_LE(squid.refusals(), 8) << squid.accessLog();
    // The body of a request whose nonce is too old is sent again.
    for (int i = 0; i < 4; ++i) {
        postThrough(client, server, 300000, GetParam());
    }
    EXPECT_EQ(prompt->asked, 1);
}

}  // namespace
}  // namespace foundation::httpclient_curl::testing
