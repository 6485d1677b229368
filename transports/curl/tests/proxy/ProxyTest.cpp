#include "support/TestClient.h"

#include <atomic>
#include <optional>
#include <thread>

namespace foundation::httpclient_curl::testing {
namespace {

// Answers every question with the next of its credentials, then declines.
class ScriptedPrompt : public ProxyCredentialPrompt {
public:
    explicit ScriptedPrompt(std::vector<ProxyCredentials> answers) : answers_(std::move(answers)) {}

    std::optional<ProxyCredentials> promptForCredentials(bool previousAttemptFailed,
                                                         int remainingAttempts,
                                                         std::int64_t timeoutMs) override {
        questions.push_back(std::to_string(previousAttemptFailed) + " " +
                            std::to_string(remainingAttempts) + " " + std::to_string(timeoutMs));
        return questions.size() <= answers_.size() ? std::optional(answers_[questions.size() - 1])
                                                   : std::nullopt;
    }

    std::vector<std::string> questions;

private:
    std::vector<ProxyCredentials> answers_;
};

// "user:right" in Base64.
const std::string rightLogin = "Basic dXNlcjpyaWdodA==";

void answerAsProxy(const ReceivedRequest& request, Connection& connection) {
    if (request.header("Proxy-Authorization") == rightLogin) {
        connection.sendResponse(200, "OK", {}, "through");
    } else {
        connection.sendResponse(407, "Who", {{"Proxy-Authenticate", "Basic realm=\"x\""}}, "login");
    }
}

class ProxyTest : public BothRoads {
protected:
    static ClientConfiguration through(const LoopbackServer& proxy) {
        ClientConfiguration configuration = plainConfiguration();
        Access::setProxyUrl(configuration, "http://127.0.0.1:" + std::to_string(proxy.port()));
        return configuration;
    }
};
INSTANTIATE_TEST_SUITE_P(Roads,
                         ProxyTest,
                         ::testing::Values(Road::Synchronous, Road::Asynchronous),
                         roadName);

TEST_P(ProxyTest, SendsRequestsThroughTheConfiguredProxy) {
    LoopbackServer proxy([](const ReceivedRequest&, Connection& connection) {
        connection.sendResponse(200, "OK", {}, "through");
    });
    TestClient client;
    client->setClientConfiguration(through(proxy));
    const Outcome outcome = client.get("http://somewhere.invalid/x?y", GetParam());
    ASSERT_EQ(outcome.error, nullptr) << outcome.message();
    EXPECT_EQ(outcome.body(), "through");
    EXPECT_EQ(proxy.requests().front().target, "http://somewhere.invalid/x?y");
    EXPECT_FALSE(outcome.response.hasHeader("QZ-Internal-Proxy-Info"));
}

TEST_P(ProxyTest, DeliversARefusalWithTheProxyNamed) {
    LoopbackServer proxy(answerAsProxy);
    TestClient client;
    client->setClientConfiguration(through(proxy).withProxyAuthenticationStrategy(
        [](const HttpResponse&, const std::exception_ptr&, int) { return false; }));
    const Outcome outcome = client.get("http://somewhere.invalid/", GetParam());
    ASSERT_EQ(outcome.error, nullptr) << outcome.message();
    EXPECT_EQ(outcome.code(), HttpResponseCode::ProxyAuthenticationRequired);
    EXPECT_EQ(outcome.response.getHeaderValue("QZ-Internal-Proxy-Info"),
              "127.0.0.1:" + std::to_string(proxy.port()));
    EXPECT_EQ(outcome.body(), "login");
}

TEST_P(ProxyTest, RefusalWithoutAProxyNamesNone) {
    LoopbackServer server(answerAsProxy);
    TestClient client;
    client->setClientConfiguration(plainConfiguration().withProxyAuthenticationStrategy(
        [](const HttpResponse&, const std::exception_ptr&, int) { return false; }));
    const Outcome outcome = client.get(server.url(), GetParam());
    EXPECT_EQ(outcome.code(), HttpResponseCode::ProxyAuthenticationRequired);
    EXPECT_FALSE(outcome.response.hasHeader("QZ-Internal-Proxy-Info"));
}

TEST_P(ProxyTest, AsksForCredentialsUntilTheyFit) {
    LoopbackServer proxy(answerAsProxy);
    auto prompt = std::make_shared<ScriptedPrompt>(
        std::vector<ProxyCredentials>{{"user", "wrong"}, {"user", "right"}});
    TestClient client(prompt);
    client->setClientConfiguration(through(proxy));
    const Outcome outcome = client.get("http://somewhere.invalid/", GetParam());
    ASSERT_EQ(outcome.error, nullptr) << outcome.message();
    EXPECT_EQ(outcome.body(), "through");
    EXPECT_EQ(prompt->questions, (std::vector<std::string>{"0 3 120000", "1 2 120000"}));
    // Remembered for the next request.
    EXPECT_EQ(client.get("http://somewhere.invalid/", GetParam()).body(), "through");
    EXPECT_EQ(prompt->questions.size(), 2U);
}

TEST_P(ProxyTest, SendsTheRequestBodyAgainWithTheCredentials) {
    LoopbackServer proxy(answerAsProxy);
    TestClient client(
        std::make_shared<ScriptedPrompt>(std::vector<ProxyCredentials>{{"user", "right"}}));
    client->setClientConfiguration(through(proxy));
    HttpRequest request(HttpMethod::POST, "http://somewhere.invalid/", {});
    request.setRequestBody("payload");
    EXPECT_EQ(client.run(std::move(request), GetParam()).body(), "through");
    EXPECT_EQ(proxy.requests().back().body, "payload");
}

TEST_P(ProxyTest, UsesTheCredentialsOfTheProxyUrlAndKeepsThemSecret) {
    LoopbackServer proxy(answerAsProxy);
    TestClient client;
    ClientConfiguration configuration = plainConfiguration();
    Access::setProxyUrl(configuration,
                        "http://user:right@127.0.0.1:" + std::to_string(proxy.port()));
    client->setClientConfiguration(configuration);
    EXPECT_EQ(client.get("http://somewhere.invalid/", GetParam()).body(), "through");
    Access::setProxyUrl(configuration, "http://user:secret@bad host/");
    client->setClientConfiguration(configuration);
    EXPECT_EQ(client.get("http://somewhere.invalid/", GetParam()).message(),
              "The URL of the proxy is malformed");
}

TEST_P(ProxyTest, DeliversTheRefusalOfATunnel) {
    LoopbackServer proxy(answerAsProxy);
    TestClient client;
    client->setClientConfiguration(through(proxy).withProxyAuthenticationStrategy(
        [](const HttpResponse&, const std::exception_ptr&, int) { return false; }));
    const Outcome outcome = client.get("https://somewhere.invalid/", GetParam());
    ASSERT_EQ(outcome.error, nullptr) << outcome.message();
    EXPECT_EQ(outcome.code(), HttpResponseCode::ProxyAuthenticationRequired);
    EXPECT_EQ(outcome.response.getHeaderValue("Proxy-Authenticate"), "Basic realm=\"x\"");
    EXPECT_TRUE(outcome.response.hasHeader("QZ-Internal-Proxy-Info"));
    EXPECT_EQ(proxy.requests().front().method, "CONNECT");
}

TEST_P(ProxyTest, OtherRefusalsOfATunnelAreFailures) {
    LoopbackServer proxy([](const ReceivedRequest&, Connection& connection) {
        connection.sendResponse(403, "Never", {}, "no");
    });
    TestClient client;
    std::vector<Attempt> attempts;
    client->setClientConfiguration(through(proxy).withRetryStrategy(
        recordingStrategy(attempts, [](const Attempt&, int) { return false; })));
    const Outcome outcome = client.get("https://somewhere.invalid/?secret", GetParam());
    EXPECT_TRUE(holds<HttpRequestFailedException>(outcome.error));
    EXPECT_EQ(outcome.message(),
              "GET https://somewhere.invalid/: Proxy refused the tunnel: 403 Never");
    ASSERT_EQ(attempts.size(), 1U);
    EXPECT_EQ(attempts[0].code, HttpResponseCode::RequestNotMade);
}

TEST_P(ProxyTest, CredentialsAreSentAtOnceWhereTheProxyIsKnownToTakeBasic) {
    LoopbackServer proxy(answerAsProxy);
    TestClient client(
        std::make_shared<ScriptedPrompt>(std::vector<ProxyCredentials>{{"user", "right"}}));
    client->setClientConfiguration(through(proxy));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(client.get("http://somewhere.invalid/", GetParam()).body(), "through");
    }
    // Refused, refused again for the core, accepted, and then two more.
    EXPECT_EQ(proxy.requestCount(), 5);
}

TEST_P(ProxyTest, StoredCredentialsServeWithoutAQuestion) {
    LoopbackServer proxy(answerAsProxy);
    auto prompt = std::make_shared<ScriptedPrompt>(std::vector<ProxyCredentials>());
    TestClient client(prompt);
    client->setClientConfiguration(through(proxy));
    client->proxyCredentialStore()->storeCredentials("127.0.0.1:" + std::to_string(proxy.port()),
                                                     "user:right");
    EXPECT_EQ(client.get("http://somewhere.invalid/", GetParam()).body(), "through");
    EXPECT_TRUE(prompt->questions.empty());
}

TEST_P(ProxyTest, TheUserHasTheTimeOfTheConfiguration) {
    LoopbackServer proxy(answerAsProxy);
    auto prompt =
        std::make_shared<ScriptedPrompt>(std::vector<ProxyCredentials>{{"user", "right"}});
    TestClient client(prompt);
    ClientConfiguration configuration = through(proxy);
    Access::setCredentialPromptTimeoutMs(configuration, 4321);
    client->setClientConfiguration(configuration);
    EXPECT_EQ(client.get("http://somewhere.invalid/", GetParam()).body(), "through");
    EXPECT_EQ(prompt->questions, (std::vector<std::string>{"0 3 4321"}));
}

TEST_P(ProxyTest, ARefusalWithoutAProxyAsksNobody) {
    // It even claims to come from a proxy.
    LoopbackServer server([](const ReceivedRequest&, Connection& connection) {
        connection.sendResponse(407, "Who",
                                {{"Proxy-Authenticate", "Basic realm=\"x\""},
                                 {"QZ-Internal-Proxy-Info", "127.0.0.1:1"},
                                 {"qz-internal-proxy-generation", "7"}},
                                "login");
    });
    auto prompt =
        std::make_shared<ScriptedPrompt>(std::vector<ProxyCredentials>{{"user", "right"}});
    TestClient client(prompt);
    client->setClientConfiguration(plainConfiguration());
    const Outcome outcome = client.get(server.url(), GetParam());
    ASSERT_EQ(outcome.error, nullptr) << outcome.message();
    EXPECT_EQ(outcome.code(), HttpResponseCode::ProxyAuthenticationRequired);
    EXPECT_TRUE(prompt->questions.empty());
    for (const auto& [name, value] : outcome.response.getHeaders()) {
        EXPECT_FALSE(name.starts_with("QZ") || name.starts_with("qz")) << name;
    }
    for (const ReceivedRequest& request : server.requests()) {
        EXPECT_FALSE(request.hasHeader("Proxy-Authorization"));
    }
}

TEST_P(ProxyTest, AProxyCannotForgeTheTransportsOwnFields) {
    LoopbackServer proxy([](const ReceivedRequest&, Connection& connection) {
        connection.sendResponse(407, "Who",
                                {{"Proxy-Authenticate", "Basic realm=\"x\""},
                                 {"QZ-Internal-Proxy-Info", "bank.test:1"}});
    });
    auto prompt =
        std::make_shared<ScriptedPrompt>(std::vector<ProxyCredentials>{{"user", "wrong"}});
    TestClient client(prompt);
    client->setClientConfiguration(through(proxy));
    const Outcome outcome = client.get("http://somewhere.invalid/", GetParam());
    const std::string info = "127.0.0.1:" + std::to_string(proxy.port());
    EXPECT_EQ(outcome.response.getHeaderValue("QZ-Internal-Proxy-Info"), info);
    EXPECT_EQ(client->proxyCredentialStore()->credentialsFor(info), "user:wrong");
    EXPECT_FALSE(client->proxyCredentialStore()->credentialsFor("bank.test:1").has_value());
}

TEST_P(ProxyTest, TheCallersProxyFieldsGoNowhere) {
    LoopbackServer proxy([](const ReceivedRequest&, Connection& connection) {
        connection.sendResponse(200, "OK", {}, "through");
    });
    TestClient client;
    client->setClientConfiguration(through(proxy));
    HttpRequest request(HttpMethod::GET, "http://somewhere.invalid/",
                        {{"Proxy-Authorization", "Basic c2VjcmV0"}, {"Proxy-Connection", "x"}});
    EXPECT_EQ(client.run(std::move(request), GetParam()).body(), "through");
    EXPECT_FALSE(proxy.requests().front().hasHeader("Proxy-Authorization"));
    EXPECT_NE(proxy.requests().front().header("Proxy-Connection"), "x");
}

TEST_P(ProxyTest, CredentialsOfOneProxyAreNotShownToAnother) {
    LoopbackServer first(answerAsProxy);
    LoopbackServer second(answerAsProxy);
    TestClient client(
        std::make_shared<ScriptedPrompt>(std::vector<ProxyCredentials>{{"user", "right"}}));
    client->setClientConfiguration(through(first));
    EXPECT_EQ(client.get("http://somewhere.invalid/", GetParam()).body(), "through");
    client->setClientConfiguration(through(second));
    EXPECT_EQ(client.get("http://somewhere.invalid/", GetParam()).code(),
              HttpResponseCode::ProxyAuthenticationRequired);
    for (const ReceivedRequest& request : second.requests()) {
        EXPECT_FALSE(request.hasHeader("Proxy-Authorization"));
    }
}

TEST_P(ProxyTest, AUserNameWithALineBreakIsRefused) {
    LoopbackServer proxy(answerAsProxy);
    TestClient client(
        std::make_shared<ScriptedPrompt>(std::vector<ProxyCredentials>{{"a\r\nX: y", "p"}}));
    client->setClientConfiguration(through(proxy));
    const Outcome outcome = client.get("http://somewhere.invalid/", GetParam());
    EXPECT_EQ(outcome.message(), "The user name for the proxy holds a line break or a NUL");
}

TEST_P(ProxyTest, OtherSchemesOfProxiesAreRefused) {
    TestClient client;
    ClientConfiguration configuration = plainConfiguration();
    Access::setProxyUrl(configuration, "ftp://127.0.0.1:1");
    client->setClientConfiguration(configuration);
    EXPECT_EQ(client.get("http://somewhere.invalid/", GetParam()).message(),
              "The scheme of the proxy is not supported");
}

// A slow prompt, so that the other refusals arrive while it is open.
class SlowPrompt final : public ProxyCredentialPrompt {
public:
    std::optional<ProxyCredentials> promptForCredentials(bool, int, std::int64_t) override {
        ++asked;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return ProxyCredentials("user", "right");
    }
    std::atomic<int> asked{0};
};

TEST_P(ProxyTest, SixtyFourParallelRefusalsAskOnce) {
    LoopbackServer proxy(answerAsProxy);
    const auto prompt = std::make_shared<SlowPrompt>();
    TestClient client(prompt);
    client->setClientConfiguration(through(proxy).withMaxThreads(4).withMaxRequestsPerThread(16));
    std::vector<std::future<Outcome>> outcomes;
    for (int i = 0; i < 64; ++i) {
        outcomes.push_back(std::async(std::launch::async, [&] {
            return client.get("http://somewhere.invalid/", GetParam());
        }));
    }
    for (auto& outcome : outcomes) {
        EXPECT_EQ(outcome.get().body(), "through");
    }
    EXPECT_EQ(prompt->asked, 1);
}

// Wrong as often as told, then right; open until 64 requests have been refused and wait for it.
class ForgetfulPrompt final : public ProxyCredentialPrompt {
public:
    ForgetfulPrompt(int wrong, const LoopbackServer& proxy) : wrong_(wrong), proxy_(proxy) {}

    std::optional<ProxyCredentials> promptForCredentials(bool, int, std::int64_t) override {
        // Refused twice: for themselves and for the core.
        while (proxy_.requestCount() < 128) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return ProxyCredentials("user", ++asked > wrong_ ? "right" : "wrong");
    }
    std::atomic<int> asked{0};

private:
    int wrong_;
    const LoopbackServer& proxy_;
};

class ParallelRefusalsTest : public ProxyTest {
protected:
    // The outcomes of 64 requests at once.
    std::vector<Outcome> runAll(const std::shared_ptr<ForgetfulPrompt>& prompt) {
        TestClient client(prompt);
        client->setClientConfiguration(
            through(proxy_).withMaxThreads(4).withMaxRequestsPerThread(16));
        std::vector<std::future<Outcome>> outcomes;
        outcomes.reserve(64);
        for (int i = 0; i < 64; ++i) {
            outcomes.push_back(std::async(std::launch::async, [&] {
                return client.get("http://somewhere.invalid/", GetParam());
            }));
        }
        std::vector<Outcome> results;
        results.reserve(64);
        for (auto& outcome : outcomes) {
            results.push_back(outcome.get());
        }
        return results;
    }
    int wrongLogins() const {
        int count = 0;
        for (const ReceivedRequest& request : proxy_.requests()) {
            // "user:wrong" in Base64.
            count += request.header("Proxy-Authorization") == "Basic dXNlcjp3cm9uZw==" ? 1 : 0;
        }
        return count;
    }

    LoopbackServer proxy_{answerAsProxy};
};
INSTANTIATE_TEST_SUITE_P(Roads,
                         ParallelRefusalsTest,
                         ::testing::Values(Road::Synchronous, Road::Asynchronous),
                         roadName);

TEST_P(ParallelRefusalsTest, AWrongPasswordIsTriedOnce) {
    const auto prompt = std::make_shared<ForgetfulPrompt>(1, proxy_);
    for (const Outcome& outcome : runAll(prompt)) {
        EXPECT_EQ(outcome.body(), "through") << outcome.message();
    }
    EXPECT_EQ(prompt->asked, 2);
    EXPECT_EQ(wrongLogins(), 1);
}

TEST_P(ParallelRefusalsTest, TheUserIsAskedAsOftenAsForOneRequest) {
    const auto prompt = std::make_shared<ForgetfulPrompt>(1000, proxy_);
    for (const Outcome& outcome : runAll(prompt)) {
        EXPECT_EQ(outcome.code(), HttpResponseCode::ProxyAuthenticationRequired);
        EXPECT_EQ(outcome.body(), "login");
    }
    EXPECT_EQ(prompt->asked, 3);
    EXPECT_EQ(wrongLogins(), 3);
}

// The answer to the request that asked comes when another one has come with the same credentials.
TEST(ProxyTrialTest, ASlowServerHoldsUpTheOthersForAWhileOnly) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> logins{0};
    LoopbackServer proxy([&](const ReceivedRequest& request, Connection& connection) {
        if (request.header("Proxy-Authorization") == rightLogin) {
            if (++logins == 1) {
                released.wait();
            } else {
                release.set_value();
            }
        }
        answerAsProxy(request, connection);
    });
    const auto prompt = std::make_shared<SlowPrompt>();
    TestClient client(prompt);
    ClientConfiguration configuration = plainConfiguration();
    Access::setProxyUrl(configuration, "http://127.0.0.1:" + std::to_string(proxy.port()));
    client->setClientConfiguration(configuration);
    auto first = client->makeAsyncRequest(HttpRequest(HttpMethod::GET, "http://a.invalid/", {}));
    auto second = client->makeAsyncRequest(HttpRequest(HttpMethod::GET, "http://b.invalid/", {}));
    EXPECT_EQ(first.first.get().getResponseBodyString(), "through");
    EXPECT_EQ(second.first.get().getResponseBodyString(), "through");
    EXPECT_EQ(prompt->asked, 1);
}

// libcurl answers this proxy, since the challenge has no "qop": with a request without a body first. The
// one that follows goes out on another connection that was used before, and that one dies.
TEST(ProxyReplayTest, APostThatFollowsARefusalIsNotSentTwice) {
    std::atomic<int> waiting{0};
    std::atomic<int> bodies{0};
    LoopbackServer proxy([&](const ReceivedRequest& request, Connection& connection) {
        if (!request.hasHeader("Proxy-Authorization")) {
            connection.sendResponse(
                407, "Who", {{"Proxy-Authenticate", R"(Digest realm="x", nonce="n")"}}, "login");
            return;
        }
        if (request.method == "POST") {
            bodies += request.body.empty() ? 0 : 1;
            connection.close();
            return;
        }
        // Both are under way at once, so that two connections stay.
        ++waiting;
        while (waiting < 2) {
            std::this_thread::yield();
        }
        connection.sendResponse(200, "OK", {}, "through");
    });
    TestClient client;
    ClientConfiguration configuration =
        plainConfiguration().withMaxThreads(1).withMaxRequestsPerThread(2);
    Access::setProxyUrl(configuration, "http://ann:pw@127.0.0.1:" + std::to_string(proxy.port()));
    client->setClientConfiguration(configuration);
    auto first = client->makeAsyncRequest(HttpRequest(HttpMethod::GET, "http://a.invalid/", {}));
    auto second = client->makeAsyncRequest(HttpRequest(HttpMethod::GET, "http://a.invalid/", {}));
    EXPECT_EQ(first.first.get().getResponseBodyString(), "through");
    EXPECT_EQ(second.first.get().getResponseBodyString(), "through");
    HttpRequest request(HttpMethod::POST, "http://a.invalid/", {});
    request.setRequestBody("payload");
    const Outcome outcome = client.run(std::move(request), Road::Asynchronous);
    EXPECT_NE(outcome.message().find("not repeated on a fresh connection"), std::string::npos)
        << outcome.message();
    EXPECT_EQ(bodies, 1);
}

// libcurl answers the refusal by itself; nobody else is to hear of it.
TEST_P(ProxyTest, RefusalThatLibcurlAnswersLeavesNoTrace) {
    LoopbackServer proxy([](const ReceivedRequest& request, Connection& connection) {
        if (request.hasHeader("Proxy-Authorization")) {
            connection.sendResponse(200, "OK", {}, "through");
        } else {
            connection.sendResponse(
                407, "Who", {{"Proxy-Authenticate", R"(Digest realm="x", nonce="n")"}}, "login");
        }
    });
    Counter attempts;
    CurlClientOptions options;
    options.attemptObserver = [&attempts](const AttemptReport&) { attempts.add(); };
    TestClient client(std::move(options));
    ClientConfiguration configuration = plainConfiguration();
    Access::setProxyUrl(configuration, "http://ann:pw@127.0.0.1:" + std::to_string(proxy.port()));
    client->setClientConfiguration(configuration);
    int changes = 0;
    HttpRequest request(HttpMethod::GET, "http://a.invalid/", {});
    request.setPreRespCodeAndHeadersCallback([&changes] { ++changes; });
    const Outcome outcome = client.run(std::move(request), GetParam());
    ASSERT_EQ(outcome.error, nullptr) << outcome.message();
    EXPECT_EQ(outcome.body(), "through");
    EXPECT_EQ(attempts.value(), 1);
    EXPECT_EQ(changes, 2);
}

// In answer to a request and to CONNECT.
TEST_P(ProxyTest, AProxyThatCallsEveryNonceStaleIsGivenUp) {
    for (const std::string scheme : {"http", "https"}) {
        LoopbackServer proxy([](const ReceivedRequest& request, Connection& connection) {
            connection.sendResponse(
                407, "No",
                {{"Proxy-Authenticate", "Digest realm=\"x\", qop=\"auth\", stale=true, nonce=\"" +
                                            std::to_string(request.number) + "\""}},
                "page");
        });
        TestClient client;
        ClientConfiguration configuration = plainConfiguration();
        Access::setProxyUrl(configuration,
                            "http://ann:secret@127.0.0.1:" + std::to_string(proxy.port()));
        client->setClientConfiguration(configuration);
        const Outcome outcome = client.get(scheme + "://somewhere.invalid/", GetParam());
        EXPECT_TRUE(holds<HttpRequestFailedException>(outcome.error) ||
                    outcome.code() == HttpResponseCode::ProxyAuthenticationRequired)
            << outcome.message();
        EXPECT_LE(proxy.requestCount(), 10) << scheme;
    }
}

TEST_P(ProxyTest, CredentialsOfTheStoreGoBeforeThoseOfTheProxyUrl) {
    LoopbackServer proxy(answerAsProxy);
    auto prompt =
        std::make_shared<ScriptedPrompt>(std::vector<ProxyCredentials>{{"user", "right"}});
    TestClient client(prompt);
    ClientConfiguration configuration = plainConfiguration();
    Access::setProxyUrl(configuration,
                        "http://user:wrong@127.0.0.1:" + std::to_string(proxy.port()));
    client->setClientConfiguration(configuration);
    EXPECT_EQ(client.get("http://somewhere.invalid/", GetParam()).body(), "through");
    const int requests = proxy.requestCount();
    EXPECT_EQ(client.get("http://somewhere.invalid/", GetParam()).body(), "through");
    EXPECT_EQ(proxy.requestCount(), requests + 1);
    EXPECT_EQ(prompt->questions.size(), 1U);
}

// Keeps the user busy until the test lets go.
class BusyPrompt final : public ProxyCredentialPrompt {
public:
    std::optional<ProxyCredentials> promptForCredentials(bool, int, std::int64_t) override {
        asked.add();
        released.waitFor(1);
        return std::nullopt;
    }
    Counter asked;
    Counter released;
};

TEST(ProxyPromptTest, ARequestThatWaitsForAnothersAnswerCanBeCancelled) {
    LoopbackServer proxy(answerAsProxy);
    const auto prompt = std::make_shared<BusyPrompt>();
    TestClient client(prompt);
    ClientConfiguration configuration = plainConfiguration();
    Access::setProxyUrl(configuration, "http://127.0.0.1:" + std::to_string(proxy.port()));
    client->setClientConfiguration(configuration);
    Counter ended;
    std::exception_ptr secondError;
    client->makeAsyncRequest(
        HttpRequest(HttpMethod::GET, "http://first.invalid/", {}),
        [&ended](HttpRequest, HttpResponse, std::exception_ptr) { ended.add(); });
    ASSERT_TRUE(prompt->asked.waitFor(1));
    const unsigned long id =
        client->makeAsyncRequest(HttpRequest(HttpMethod::GET, "http://second.invalid/", {}),
                                 [&](HttpRequest, HttpResponse, std::exception_ptr error) {
                                     secondError = std::move(error);
                                     ended.add();
                                 });
    // Refused twice: for itself and for the core. Then it waits for the prompt.
    while (proxy.requestCount() < 4) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(client->cancelRequest(id));
    EXPECT_TRUE(ended.waitFor(1));
    EXPECT_TRUE(holds<HttpRequestCancelledException>(secondError)) << messageOf(secondError);
    prompt->released.add();
    EXPECT_TRUE(ended.waitFor(2));
    EXPECT_EQ(prompt->asked.value(), 1);
}

TEST(ProxyEnvironmentTest, UsesTheProxyOfTheEnvironmentAsItWasAtTheStart) {
    LoopbackServer proxy([](const ReceivedRequest&, Connection& connection) {
        connection.sendResponse(200, "OK", {}, "through");
    });
    LoopbackServer direct([](const ReceivedRequest&, Connection& connection) {
        connection.sendResponse(200, "OK", {}, "direct");
    });
    ::setenv("http_proxy", ("127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    ::setenv("no_proxy", "example.invalid, 127.0.0.1", 1);
    TestClient client;
    ::unsetenv("http_proxy");
    ::unsetenv("no_proxy");
    client->setClientConfiguration(plainConfiguration());
    EXPECT_EQ(client.get("http://somewhere.invalid/").body(), "through");
    EXPECT_EQ(client.get(direct.url()).body(), "direct");
    EXPECT_TRUE(client.get("http://a.example.invalid/").error != nullptr);
    EXPECT_EQ(client.get("http://notexample.invalid/").body(), "through");
}

// libcurl would look into it itself.
TEST(ProxyEnvironmentTest, EnvironmentOfTheMomentCountsForNothing) {
    LoopbackServer proxy([](const ReceivedRequest&, Connection& connection) {
        connection.sendResponse(200, "OK", {}, "through");
    });
    LoopbackServer direct([](const ReceivedRequest&, Connection& connection) {
        connection.sendResponse(200, "OK", {}, "direct");
    });
    const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.port());
    TestClient client;
    client->setClientConfiguration(plainConfiguration());
    ::setenv("http_proxy", proxyUrl.c_str(), 1);
    ::setenv("all_proxy", proxyUrl.c_str(), 1);
    EXPECT_EQ(client.get(direct.url()).body(), "direct");
    ::unsetenv("http_proxy");
    ::unsetenv("all_proxy");
    ClientConfiguration configuration = plainConfiguration();
    Access::setProxyUrl(configuration, proxyUrl);
    client->setClientConfiguration(configuration);
    ::setenv("no_proxy", "*", 1);
    EXPECT_EQ(client.get(direct.url()).body(), "through");
    ::unsetenv("no_proxy");
}

TEST(ProxyEnvironmentTest, EachHopOfARedirectHasItsOwnProxy) {
    LoopbackServer direct([](const ReceivedRequest& request, Connection& connection) {
        if (request.target == "/away") {
            connection.sendResponse(302, "R", {{"Location", "http://somewhere.invalid/"}});
        } else {
            connection.sendResponse(200, "OK", {}, "direct");
        }
    });
    LoopbackServer proxy([&direct](const ReceivedRequest& request, Connection& connection) {
        if (!request.hasHeader("Proxy-Authorization")) {
            connection.sendResponse(407, "Who", {{"Proxy-Authenticate", "Basic realm=\"x\""}});
        } else if (request.target.ends_with("/back")) {
            connection.sendResponse(302, "R", {{"Location", direct.url("/end")}});
        } else {
            connection.sendResponse(200, "OK", {}, "through");
        }
    });
    ::setenv("http_proxy", ("http://user:right@127.0.0.1:" + std::to_string(proxy.port())).c_str(),
             1);
    ::setenv("no_proxy", "127.0.0.1", 1);
    TestClient client;
    ::unsetenv("http_proxy");
    ::unsetenv("no_proxy");
    client->setClientConfiguration(plainConfiguration());
    for (const Road road : {Road::Synchronous, Road::Asynchronous}) {
        EXPECT_EQ(client.get(direct.url("/away"), road).body(), "through");
        EXPECT_EQ(client.get("http://somewhere.invalid/back", road).body(), "direct");
    }
    for (const ReceivedRequest& request : direct.requests()) {
        EXPECT_FALSE(request.hasHeader("Proxy-Authorization")) << request.target;
        EXPECT_TRUE(request.target.starts_with('/')) << request.target;
    }
}

}  // namespace
}  // namespace foundation::httpclient_curl::testing
