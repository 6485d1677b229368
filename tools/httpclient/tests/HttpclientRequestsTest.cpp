// The program itself, as a process: what it sends, what it tells, and what it keeps to itself.
#include "tests/support/FlakyFileServer.h"
#include "tests/support/LoopbackServer.h"
#include "tools/httpclient/tests/HttpclientFixture.h"

#include <fstream>
#include <future>
#include <thread>

namespace foundation::httpclient_tool {
namespace {

using httpclient_core::testing::Connection;
using httpclient_core::testing::FlakyFileServer;
using httpclient_core::testing::LoopbackServer;
using httpclient_core::testing::ReceivedRequest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class HttpclientRequestsTest : public testing::HttpclientFixture {
protected:
    static void echo(const ReceivedRequest& request, Connection& connection) {
        connection.sendResponse(200, "OK", {{"Content-Type", "text/plain"}},
                                request.method + " " + request.target + " " + request.body);
    }
};

TEST_F(HttpclientRequestsTest, SendsEachMethodWithItsBody) {
    LoopbackServer server(echo);
    logs_.write("body", "from a file");
    const std::string body = "@" + (logs_ / "body").string();
    EXPECT_EQ(run({"put", server.url("/a"), "-d", body}), 0);
    EXPECT_EQ(output(), "PUT /a from a file");
    EXPECT_EQ(run({"post", server.url("/b"), "-d", "literal", "-H", "Content-Type: text/x"}), 0);
    EXPECT_EQ(output(), "POST /b literal");
    EXPECT_EQ(run({"patch", server.url("/c"), "-d", ""}), 0);
    EXPECT_EQ(output(), "PATCH /c ");
    EXPECT_EQ(run({"delete", server.url("/d")}), 0);
    EXPECT_EQ(output(), "DELETE /d ");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4U);
    EXPECT_EQ(requests[0].header("Content-Length"), "11");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(requests[1].headersNamed("Content-Type"), std::vector<std::string>{"text/x"});
}

TEST_F(HttpclientRequestsTest, SendsStandardInput) {
    LoopbackServer server(echo);
    EXPECT_EQ(startCommand({"sh", "-c", "printf 'from a pipe' | \"$0\" post \"$1\" -d @-",
                            HTTPCLIENT_PROGRAM, server.url("/")},
                           -1)
                  ->wait(),
              0);
    EXPECT_EQ(output(), "POST / from a pipe");
    EXPECT_EQ(server.requests().at(0).header("Content-Length"), "11");
}

TEST_F(HttpclientRequestsTest, AClosedStandardInputIsNoEmptyBody) {
    LoopbackServer server(echo);
    EXPECT_EQ(startCommand({"sh", "-c", "exec \"$0\" post \"$1\" -d @- <&-", HTTPCLIENT_PROGRAM,
                            server.url("/")},
                           -1)
                  ->wait(),
              1);
    expectOneLine("cannot read standard input: Bad file descriptor");
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(HttpclientRequestsTest, SendsAForm) {
    LoopbackServer server(echo);
    logs_.write("cat.png", "pixels");
    EXPECT_EQ(run({"post", server.url(), "-F", "title=My cat", "-F",
                   "picture=@" + (logs_ / "cat.png").string() + ";type=image/x-cat"}),
              0);
    const ReceivedRequest request = server.requests().at(0);
    EXPECT_THAT(request.header("Content-Type"), ::testing::StartsWith("multipart/form-data; "));
    EXPECT_THAT(request.body, HasSubstr("name=\"title\"\r\n\r\nMy cat\r\n"));
    EXPECT_THAT(request.body, HasSubstr("filename=\"cat.png\""));
    EXPECT_THAT(request.body, HasSubstr("Content-Type: image/x-cat"));
    EXPECT_THAT(request.body, HasSubstr("\r\n\r\npixels\r\n"));
}

TEST_F(HttpclientRequestsTest, HeadAsksForTheHeadAlone) {
    LoopbackServer server(echo);
    EXPECT_EQ(run({"head", server.url("/x")}), 0);
    EXPECT_EQ(server.requests().at(0).method, "HEAD");
    EXPECT_THAT(output(), ::testing::StartsWith("HTTP 200 OK\nContent-Type: text/plain\n"));
    EXPECT_THAT(output(), ::testing::EndsWith("\n\n"));
}

TEST_F(HttpclientRequestsTest, SpeaksThroughAUnixSocket) {
    const std::filesystem::path path = logs_ / "socket";
    LoopbackServer server(echo, path);
    EXPECT_EQ(run({"get", "http://any.test/x", "--unix-socket", path.string()}), 0);
    EXPECT_EQ(output(), "GET /x ");
    EXPECT_EQ(server.requests().at(0).header("Host"), "any.test");
}

TEST_F(HttpclientRequestsTest, FollowsAsManyRedirectsAsAllowed) {
    LoopbackServer server([](const ReceivedRequest& request, Connection& connection) {
        const int hop = std::stoi(request.target.substr(1));
        if (hop == 3) {
            connection.sendResponse(200, "OK", {}, "there");
        } else {
            connection.sendResponse(302, "Found", {{"Location", "/" + std::to_string(hop + 1)}},
                                    "a page");
        }
    });
    EXPECT_EQ(run({"get", server.url("/0")}), 0);
    EXPECT_EQ(output(), "there");
    EXPECT_EQ(run({"get", server.url("/0"), "--max-redirects", "2"}), 6);
    expectOneLine("Maximum number of redirects \\(2\\) reached.*--max-redirects");
    EXPECT_EQ(output(), "");
    EXPECT_EQ(run({"get", server.url("/0"), "--max-redirects", "0"}), 3);
    expectOneLine("HTTP status 302 Found");
    EXPECT_EQ(output(), "");
}

TEST_F(HttpclientRequestsTest, ServerErrorsAreFiveAfterTheRetries) {
    LoopbackServer server([](const ReceivedRequest&, Connection& connection) {
        connection.sendResponse(503, "Busy", {}, "page");
    });
    EXPECT_EQ(run({"get", server.url(), "--retries", "1"}), 5);
    expectOneLine("HTTP status 503 Busy");
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(output(), "");
}

TEST_F(HttpclientRequestsTest, SilenceIsTwo) {
    LoopbackServer server(
        [](const ReceivedRequest&, Connection& connection) { connection.waitForPeerToClose(); });
    EXPECT_EQ(run({"get", server.url(), "--retries", "0", "--idle-timeout", "0.2"}), 2);
    expectOneLine("timed out; try again");
}

TEST_F(HttpclientRequestsTest, SeveralUrlsAtOnceGoToAFileEach) {
    LoopbackServer server([](const ReceivedRequest& request, Connection& connection) {
        // Slow enough for several to be under way at once.
        connection.pause(std::chrono::milliseconds(20));
        connection.sendResponse(request.target == "/3" ? 404 : 200, "-", {},
                                std::string(100'000, request.target[1]));
    });
    std::string command = "cd \"$1\" && exec \"$0\" get -O --parallel 4";
    for (int number = 0; number < 8; ++number) {
        command += " " + server.url("/" + std::to_string(number));
    }
    EXPECT_EQ(startCommand({"sh", "-c", command, HTTPCLIENT_PROGRAM, folder_.path()}, -1)->wait(),
              4);
    expectOneLine("/3: HTTP status 404");
    EXPECT_THAT(folder_.names(), ElementsAre("0", "1", "2", "4", "5", "6", "7"));
    for (const std::string& name : folder_.names()) {
        EXPECT_TRUE(folder_.read(name) == std::string(100'000, name[0])) << name;
    }
}

TEST_F(HttpclientRequestsTest, AnIncompletePipeIsExactAfterARestartWithoutRanges) {
    const std::string content(1'000'000, 'c');
    LoopbackServer server([&content](const ReceivedRequest& request, Connection& connection) {
        if (request.number < 3) {
            connection.send(
                "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" +
                content.substr(0, static_cast<std::size_t>(request.number + 1) * 200'000));
            connection.close();
        } else {
            connection.sendResponse(200, "OK", {}, content);
        }
    });
    EXPECT_EQ(run({"get", server.url()}), 0);
    EXPECT_TRUE(output() == content);
    EXPECT_EQ(server.requestCount(), 4);
}

// The transport fetches the last 64 KiB again and compares them with what it reads back.
TEST_F(HttpclientRequestsTest, AWeakVersionIsContinuedBehindAnOverlapThatFits) {
    std::string content(500'000, '\0');
    for (std::size_t at = 0; at < content.size(); ++at) {
        content[at] = static_cast<char>(at * 31 / 7);
    }
    LoopbackServer server([&content](const ReceivedRequest& request, Connection& connection) {
        const std::string fields = "Accept-Ranges: bytes\r\nETag: W/\"w\"\r\nContent-Length: ";
        const std::string range = request.header("Range");
        if (range.empty()) {
            connection.send("HTTP/1.1 200 OK\r\n" + fields + "500000\r\n\r\n" +
                            content.substr(0, 300'000));
            connection.close();
            return;
        }
        const std::size_t first = std::stoul(range.substr(6));
        connection.send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                        std::to_string(first) + "-499999/500000\r\n" + fields +
                        std::to_string(500'000 - first) + "\r\n\r\n" + content.substr(first));
    });
    EXPECT_EQ(run({"get", server.url()}), 0);
    EXPECT_TRUE(output() == content);
    EXPECT_EQ(getFile(server.url()), 0);
    EXPECT_TRUE(folder_.read("f") == content);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4U);
    EXPECT_THAT(requests[1].header("Range"), ::testing::StartsWith("bytes=234464-"));
    EXPECT_THAT(requests[3].header("Range"), ::testing::StartsWith("bytes=234464-"));
}

TEST_F(HttpclientRequestsTest, TheProxysRefusalIsEight) {
    LoopbackServer proxy([](const ReceivedRequest&, Connection& connection) {
        connection.sendResponse(407, "Proxy Authentication Required",
                                {{"Proxy-Authenticate", "Basic realm=\"p\""}}, "page");
    });
    EXPECT_EQ(startCommand({"setsid", HTTPCLIENT_PROGRAM, "get", "http://origin.test/", "--proxy",
                            "http://me:canary@127.0.0.1:" + std::to_string(proxy.port())},
                           -1)
                  ->wait(),
              8);
    EXPECT_THAT(errors(), HasSubstr("HTTP status 407"));
    EXPECT_THAT(errors(), Not(HasSubstr("canary")));
    EXPECT_EQ(output(), "");
}

TEST_F(HttpclientRequestsTest, ExplainTellsTheResumes) {
    FlakyFileServer::Options options;
    options.size = 300'000;
    options.dropAfter = 100'000;
    options.drops = 1;
    const FlakyFileServer server(options);
    EXPECT_EQ(run({"get", server.url(), "--explain"}), 0);
    EXPECT_TRUE(output() == server.content());
    EXPECT_THAT(errors(), ::testing::ContainsRegex("\\* attempt 1: GET [^ ]+: status 200, transfer "
                                                   "closed[^\n]*; 100000 bytes received, 0 kept, 0 "
                                                   "thrown away, version \"v1-300000\";"));
    EXPECT_THAT(errors(), ::testing::ContainsRegex("\\* waits 0\\.[0-9] s \\(back-off\\) before "
                                                   "attempt 2: "));
    EXPECT_THAT(errors(),
                ::testing::ContainsRegex("\\* attempt 2: GET [^ ]+: status 206; 200000 bytes "
                                         "received, 100000 kept, 0 thrown away, resumed"));
}

// The name of one file is that of the other's partial file.
TEST_F(HttpclientRequestsTest, FilesWhoseNamesMeetAreNeverMixed) {
    std::promise<void> published;
    LoopbackServer server([&](const ReceivedRequest& request, Connection& connection) {
        if (request.target == "/f") {
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nof");
            // The other one is whole by now.
            published.get_future().wait();
            connection.send(" f");
        } else {
            connection.sendResponse(200, "OK", {}, "of f.part");
        }
    });
    const auto process =
        startCommand({"sh", "-c", "cd \"$1\" && exec \"$0\" get -O --parallel 2 \"$2\" \"$3\"",
                      HTTPCLIENT_PROGRAM, folder_.path(), server.url("/f"), server.url("/f.part")},
                     -1);
    const auto isWhole = [this] {
        std::ifstream file(folder_ / "f.part");
        return testing::readAll(file) == "of f.part";
    };
    while (!isWhole()) {
        std::this_thread::yield();
    }
    published.set_value();
    EXPECT_EQ(process->wait(), 1);
    expectOneLine("cannot write f: f\\.part was replaced or removed meanwhile");
    EXPECT_THAT(folder_.names(), ElementsAre("f.part"));
    EXPECT_EQ(folder_.read("f.part"), "of f.part");
}

TEST_F(HttpclientRequestsTest, AnEmptySecondVersionIsNotTakenForTheRest) {
    LoopbackServer server([](const ReceivedRequest& request, Connection& connection) {
        if (request.number % 2 == 0) {
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234");
            connection.close();
        } else {
            connection.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n");
        }
    });
    EXPECT_EQ(run({"get", server.url()}), 9);
    EXPECT_EQ(output(), "01234");
    EXPECT_EQ(getFile(server.url()), 0);
    EXPECT_EQ(folder_.read("f"), "");
}

TEST_F(HttpclientRequestsTest, AQueryWithSpacesAndQuotesIsInNoOutput) {
    FlakyFileServer::Options options;
    options.size = 300'000;
    options.dropAfter = 100'000;
    options.drops = 2;
    const FlakyFileServer server(options);
    const std::string url = server.url() + "?q=it's canary&r=\"canary\" <canary>,canary;(canary)";
    EXPECT_EQ(getFile(url, {"--retries", "0", "-v", "--explain", "--json"}), 1);
    EXPECT_THAT(errors() + output() + folder_.read("f.part.journal"), Not(HasSubstr("canary")));
    EXPECT_EQ(getFile(url, {"--resume", "-v", "--explain", "--json"}), 0);
    EXPECT_THAT(errors() + output(), Not(HasSubstr("canary")));
    EXPECT_TRUE(folder_.read("f") == server.content());
    EXPECT_THAT(server.requests().at(0).target, HasSubstr("canary"));
}

// What no output may hold, at full verbosity, with a redirect to another origin and a retry on the way.
TEST_F(HttpclientRequestsTest, SecretsAreInNoOutput) {
    LoopbackServer other([](const ReceivedRequest& request, Connection& connection) {
        if (request.number == 0) {
            connection.sendResponse(503, "Busy",
                                    {{"Set-Cookie", "s=canary"}, {"X-Secret", "canary"}}, "page");
        } else {
            connection.sendResponse(200, "OK", {{"Set-Cookie", "s=canary"}, {"ETag", "\"v\""}},
                                    "body");
        }
    });
    LoopbackServer server([&other](const ReceivedRequest&, Connection& connection) {
        connection.sendResponse(302, "Found", {{"Location", other.url("/next?k=canary#canary")}});
    });
    EXPECT_EQ(run({"get", server.url("/first?key=canary#canary"), "-v", "--explain", "--json", "-o",
                   file(), "-H", "Authorization: Bearer canary", "-H", "Cookie: c=canary", "-H",
                   "X-Api-Key: canary", "-H", "X-Other: canary", "-H",
                   "Proxy-Authorization: Basic canary"}),
              0);
    EXPECT_EQ(folder_.read("f"), "body");
    EXPECT_THAT(errors(), HasSubstr("* > Authorization: (hidden)"));
    EXPECT_THAT(errors(), HasSubstr("* attempt 2"));
    EXPECT_THAT(output(), HasSubstr("\"attempts\""));
    EXPECT_THAT(errors() + output(), Not(HasSubstr("canary")));
    for (const ReceivedRequest& request : other.requests()) {
        for (const auto& [name, value] : request.headers) {
            EXPECT_TRUE(value.find("canary") == std::string::npos || name == "X-Other") << name;
        }
    }
    EXPECT_EQ(run({"get", "http://me:canary@127.0.0.1/", "-v"}), 64);
    EXPECT_THAT(errors(), Not(HasSubstr("canary")));
    EXPECT_EQ(run({"get", "http://127.0.0.1:1/?canary", "-v", "--explain", "--retries", "1",
                   "--proxy", "http://me:canary@127.0.0.1:1/"}),
              1);
    EXPECT_THAT(errors(), Not(HasSubstr("canary")));
}

}  // namespace
}  // namespace foundation::httpclient_tool
