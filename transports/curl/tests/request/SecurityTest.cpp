#include "support/TestClient.h"
#include "tests/support/LogCapture.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>

namespace foundation::httpclient_curl::testing {
namespace {

using namespace std::string_literals;

class SecurityTest : public BothRoads {
protected:
    SecurityTest()
        : server_([](const ReceivedRequest&, Connection& connection) {
              connection.sendResponse(200, "OK", {}, "Hello");
          }) {
        client_->setClientConfiguration(plainConfiguration());
    }

    HttpRequest request(HttpHeaders headers = {}, HttpMethod method = HttpMethod::GET) {
        return {method, server_.url(), std::move(headers)};
    }

    // The text of the failure of a request that must not reach the server.
    std::string refusal(HttpRequest refused) {
        const Outcome outcome = client_.run(std::move(refused), GetParam());
        EXPECT_TRUE(holds<HttpRequestFailedException>(outcome.error)) << outcome.message();
        EXPECT_EQ(server_.connectionCount(), 0);
        return outcome.message();
    }

    std::string refusal(MultipartBody body) {
        HttpRequest refused = request({}, HttpMethod::POST);
        refused.setMultipartBody(std::move(body));
        return refusal(std::move(refused));
    }

    LoopbackServer server_;
    TestClient client_;
};
INSTANTIATE_TEST_SUITE_P(Roads,
                         SecurityTest,
                         ::testing::Values(Road::Synchronous, Road::Asynchronous),
                         roadName);

// Each in the middle and at the end.
std::vector<std::string> unsafeTexts() {
    return {"a\rb", "a\nb", "a\r\nX: b", "a\0b"s, "a\r", "a\n", "a\0"s};
}

TEST_P(SecurityTest, RefusesLineBreaksAndNulInHeaders) {
    for (const std::string& text : unsafeTexts()) {
        EXPECT_EQ(refusal(request({{"X-A", text}})),
                  "The request header X-A holds a line break or a NUL");
        EXPECT_EQ(refusal(request({{text, "x"}})), "A header name of the request is no token");
        HttpRequest withCookie = request();
        withCookie.setHeaderValue("Cookie", "a=" + text);
        EXPECT_EQ(refusal(std::move(withCookie)),
                  "The request header Cookie holds a line break or a NUL");
    }
    for (const char* name : {"", "a b", "a:", "a\x7f", "\xc3\xa4", "(a)"}) {
        EXPECT_EQ(refusal(request({{name, "x"}})), "A header name of the request is no token");
    }
}

TEST_P(SecurityTest, RefusesLineBreaksAndNulInMultipartBodies) {
    const std::string end = " of a part of the multipart body holds a line break or a NUL";
    for (const std::string& text : unsafeTexts()) {
        EXPECT_EQ(refusal(MultipartBody().withPart(DataPart(PartHeader(text), "x"))),
                  "The name" + end);
        EXPECT_EQ(refusal(MultipartBody().withPart(DataPart(PartHeader("n", text), "x"))),
                  "The request header Content-Type holds a line break or a NUL");
        EXPECT_EQ(
            refusal(MultipartBody().withPart(DataPart("x").withCustomHeaderValue("X-A", text))),
            "The request header X-A holds a line break or a NUL");
        EXPECT_EQ(refusal(MultipartBody().withPart(DataPart("x").withCustomHeaderValue(text, "x"))),
                  "A header name of the request is no token");
    }
    const std::filesystem::path path =
        std::filesystem::path(::testing::TempDir()) /
        ("line\nbreak" + std::to_string(::getpid()) + std::to_string(static_cast<int>(GetParam())));
    std::ofstream(path) << "x";
    EXPECT_EQ(refusal(MultipartBody().withPart(FilePart(PartHeader("n"), path))),
              "The file name" + end);
    std::filesystem::remove(path);
    const std::string missing =
        refusal(MultipartBody().withPart(FilePart("/none/\x1b[2J\xc2\x9b")));
    EXPECT_EQ(missing, "Cannot read the file part /none/\\x1B[2J\\xC2\\x9B");
}

TEST_P(SecurityTest, PartsWithCustomHeadersArriveAsTheyAre) {
    HttpRequest sent = request({}, HttpMethod::POST);
    sent.setMultipartBody(MultipartBody()
                              .withPart(DataPart("one")
                                            .withPartName("a \"quoted\" name")
                                            .withContentType("text/x")
                                            .withCustomHeaderValue("X-A", "b; c=\"d\"")
                                            .withCustomHeaderValue("Content-ID", "<1>"))
                              .withPart(DataPart(std::string("\0\r\n--\xff", 6))));
    ASSERT_EQ(client_.run(std::move(sent), GetParam()).error, nullptr);
    const std::string body = server_.requests().at(0).body;
    for (const std::string& part :
         {"name=\"a %22quoted%22 name\""s, "\r\nContent-Type: text/x\r\n"s,
          "\r\nX-A: b; c=\"d\"\r\n"s, "\r\nContent-ID: <1>\r\n"s, "\r\n\r\none\r\n"s,
          std::string("\r\n\r\n\0\r\n--\xff\r\n", 12)}) {
        EXPECT_NE(body.find(part), std::string::npos) << part << body;
    }
}

TEST_P(SecurityTest, RefusesUrlsWhoseHostIsNotClear) {
    const std::string port = std::to_string(server_.port());
    for (const std::string& text :
         {"http://good.test@127.0.0.1"s, "http://good.test\\@127.0.0.1"s,
          "http://127.0.0.1%2Egood.test"s, "http://127.1"s, "http://0x7f.0.0.1"s,
          "http://2130706433"s, "http://loc%61lhost"s}) {
        EXPECT_EQ(refusal(HttpRequest(HttpMethod::GET, text + ":" + port + "/", {})),
                  "The URL of the request has no clear host")
            << text;
    }
    URL url(server_.url("/p"));
    url.setDomain("127.0.0.1:" + port);
    url.setPort(0);
    EXPECT_EQ(refusal(HttpRequest(HttpMethod::GET, url, {})),
              "The URL of the request has no clear host");
    url = URL(server_.url("/p"));
    url.setProtocol("http://127.0.0.1:" + port + "/?");
    url.setDomain("good.test");
    EXPECT_EQ(refusal(HttpRequest(HttpMethod::GET, url, {})),
              "The URL of the request has no clear host");
    for (const char* host : {"LOCALHOST", "127.0.0.1"}) {
        const Outcome outcome = client_.run(
            HttpRequest(HttpMethod::GET, "http://"s + host + ":" + port + "?q=1", {}), GetParam());
        EXPECT_EQ(outcome.body(), "Hello") << outcome.message();
    }
}

// ---- secrets

const std::vector<std::string> canaries = {"canaryAuthorization", "canaryCookie", "canaryKey",
                                           "canaryMarked",        "canaryProxy",  "canaryPassword",
                                           "canaryUser"};
const std::string queryCanary = "canaryQuery";

HttpHeaders secretHeaders() {
    return {{"Authorization", "Bearer canaryAuthorization"},
            {"cookie", "session=canaryCookie"},
            {"X-API-KEY", "canaryKey"},
            {"X-Session", "canaryMarked"},
            {"Proxy-Authorization", "Basic canaryProxy"},
            {"X-Public", "public"}};
}

std::string everythingIn(const ReceivedRequest& request) {
    std::string text = request.method + ' ' + request.target + '\n' + request.body;
    for (const auto& [name, value] : request.headers) {
        text += '\n' + name + ": " + value;
    }
    return text;
}

int countIn(const std::string& text) {
    int count = 0;
    for (const std::string& canary : canaries) {
        count += text.find(canary) != std::string::npos ? 1 : 0;
    }
    return count;
}

class CanaryTest : public BothRoads {
protected:
    static CurlClientOptions options() {
        CurlClientOptions options;
        options.sensitiveHeaders.emplace_back("x-session");
        return options;
    }
};
INSTANTIATE_TEST_SUITE_P(Roads,
                         CanaryTest,
                         ::testing::Values(Road::Synchronous, Road::Asynchronous),
                         roadName);

TEST_P(CanaryTest, SecretsStayAtTheFirstOriginOfARedirect) {
    LoopbackServer other([](const ReceivedRequest&, Connection& connection) {
        connection.sendResponse(200, "OK", {}, "Hello");
    });
    LoopbackServer server([&other](const ReceivedRequest&, Connection& connection) {
        connection.sendResponse(307, "There", {{"Location", other.url("/end")}});
    });
    TestClient client(options());
    HttpRequest request(HttpMethod::GET, server.url("/?key=" + queryCanary), secretHeaders());
    EXPECT_EQ(client.run(std::move(request), GetParam()).body(), "Hello");
    const std::string seen = everythingIn(other.requests().at(0));
    EXPECT_EQ(countIn(seen), 0) << seen;
    EXPECT_EQ(seen.find(queryCanary), std::string::npos) << seen;
    EXPECT_NE(seen.find("X-Public: public"), std::string::npos);
    EXPECT_EQ(countIn(everythingIn(server.requests().at(0))), 4);
}

TEST_P(CanaryTest, SecretsStayAtTheFirstOriginAfterAnUpgradeWasRequired) {
    LoopbackServer other([](const ReceivedRequest& request, Connection& connection) {
        if (request.number == 0) {
            connection.sendResponse(426, "Upgrade", {}, "upgrade");
        } else if (request.number == 1) {
            connection.close();
        } else {
            connection.sendResponse(200, "OK", {}, "Hello");
        }
    });
    LoopbackServer server([&other](const ReceivedRequest&, Connection& connection) {
        connection.sendResponse(302, "There", {{"Location", other.url("/end")}});
    });
    TestClient client(options());
    client->setClientConfiguration(retryingConfiguration());
    HttpRequest request(HttpMethod::GET, server.url("/?key=" + queryCanary), secretHeaders());
    EXPECT_EQ(client.run(std::move(request), GetParam()).body(), "Hello");
    ASSERT_EQ(other.requestCount(), 3);
    for (const ReceivedRequest& received : other.requests()) {
        EXPECT_EQ(countIn(everythingIn(received)), 0) << everythingIn(received);
        EXPECT_TRUE(received.hasHeader("X-Public"));
    }
}

TEST_P(CanaryTest, RetriesAtTheFirstOriginKeepTheSecrets) {
    LoopbackServer server([](const ReceivedRequest& request, Connection& connection) {
        connection.sendResponse(request.number == 0 ? 503 : 200, "Page", {}, "Hello");
    });
    TestClient client(options());
    client->setClientConfiguration(retryingConfiguration());
    HttpRequest request(HttpMethod::GET, server.url(), secretHeaders());
    EXPECT_EQ(client.run(std::move(request), GetParam()).body(), "Hello");
    EXPECT_EQ(countIn(everythingIn(server.requests().at(1))), 4);
}

// A request that code of the caller sends between the attempts of another is none of its attempts.
TEST_P(CanaryTest, RequestOfAStrategyKeepsItsOwnSecrets) {
    LoopbackServer login([](const ReceivedRequest&, Connection& connection) {
        connection.sendResponse(200, "OK", {}, "token");
    });
    LoopbackServer server([](const ReceivedRequest&, Connection& connection) {
        connection.sendResponse(200, "OK", {}, "Hello");
    });
    TestClient client(options());
    client->setClientConfiguration(plainConfiguration().withRetryStrategy(
        [&](const HttpRequest&, const HttpResponse&, const std::exception_ptr&, int, int) {
            HttpRequest refresh(HttpMethod::GET, login.url(), secretHeaders());
            HttpResponse token(refresh);
            client->sendRequest(refresh, token);
            return false;
        }));
    EXPECT_EQ(client.get(server.url(), GetParam()).body(), "Hello");
    EXPECT_EQ(countIn(everythingIn(login.requests().at(0))), 4);
}

// The failures that a request full of secrets can meet, each with everything that is written about it.
TEST_P(CanaryTest, NoSecretIsInAnyTextAboutTheRequest) {
    LoopbackServer server([&](const ReceivedRequest& request, Connection& connection) {
        const auto goesTo = [&](const std::string& place) {
            connection.sendResponse(302, "There", {{"Location", place}});
        };
        if (request.target.starts_with("/loop")) {
            goesTo("/loop?key=" + queryCanary);
        } else if (request.target.starts_with("/file")) {
            goesTo("file:///" + queryCanary);
        } else if (request.target.starts_with("/bad")) {
            goesTo("http://canaryUser:canaryPassword@[" + queryCanary);
        } else if (request.target.starts_with("/user")) {
            goesTo("http://canaryUser:canaryPassword@127.0.0.1:1/?" + queryCanary);
        } else if (request.target.starts_with("/cut")) {
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nx");
            connection.close();
        } else if (request.target.starts_with("/chunks")) {
            connection.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nxx\r\n");
            connection.close();
        } else {
            connection.close();
        }
    });
    LoopbackServer proxy([](const ReceivedRequest&, Connection& connection) {
        connection.sendResponse(403, "No\x1b[2J", {}, "no");
    });
    const std::string proxyUrl =
        "http://canaryUser:canaryPassword@127.0.0.1:" + std::to_string(proxy.port());
    std::mutex mutex;
    std::string reported;
    CurlClientOptions withObserver = options();
    withObserver.attemptObserver = [&](const AttemptReport& report) {
        const std::lock_guard lock(mutex);
        reported += report.url + ' ' + report.validator + ' ' + messageOf(report.error) + '\n';
    };
    TestClient client(std::move(withObserver));
    const httpclient_core::testing::LogCapture log;
    boost::log::core::get()->set_logging_enabled(true);
    std::string texts;
    const auto run = [&](const std::string& url, HttpHeaders more = {}, bool usesProxy = false) {
        HttpHeaders headers = secretHeaders();
        for (const auto& [name, value] : more) {
            headers.add(name, value);
        }
        ClientConfiguration configuration = plainConfiguration();
        if (usesProxy) {
            Access::setProxyUrl(configuration, proxyUrl);
        }
        client->setClientConfiguration(configuration);
        const Outcome outcome =
            client.run(HttpRequest(HttpMethod::GET, url, std::move(headers)), GetParam());
        EXPECT_NE(outcome.error, nullptr) << url;
        texts += outcome.message() + '\n';
    };
    const std::string query = "?key=" + queryCanary;
    for (const char* path : {"/loop", "/file", "/bad", "/user", "/cut", "/chunks", "/drop"}) {
        run(server.url(path + query));
    }
    run(server.url("/header" + query), {{"X-A", "canaryKey\r\nX: y"}});
    run(server.url("/length" + query), {{"Content-Length", queryCanary}});
    run("http://127.0.0.1:1/refused" + query);
    run("http://canaryUser@127.0.0.1/" + query);
    run("ftp://127.0.0.1/" + query);
    run("https://127.0.0.1:9/tunnel" + query, {}, true);
    run("http://unknown.invalid/" + query);
    boost::log::core::get()->set_logging_enabled(false);
    for (const auto& record : log.records()) {
        texts += record.text + '\n';
    }
    if (GetParam() == Road::Synchronous) {
        EXPECT_NE(texts.find("Exception caught: "), std::string::npos) << "nothing was captured";
    }
    texts += reported;
    EXPECT_EQ(countIn(texts), 0) << texts;
    EXPECT_EQ(texts.find(queryCanary), std::string::npos) << texts;
    EXPECT_EQ(texts.find('\x1b'), std::string::npos) << texts;
    EXPECT_NE(texts.find("\\x1B[2J"), std::string::npos) << texts;
}

}  // namespace
}  // namespace foundation::httpclient_curl::testing
