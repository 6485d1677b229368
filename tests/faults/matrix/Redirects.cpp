#include "tests/faults/matrix/Families.h"
#include "tests/faults/matrix/Wire.h"

namespace foundation::httpclient_curl::testing {
namespace {

const std::string landing = "landed";

/// "/7" of "/7/3".
std::string caseOf(const std::string& target) {
    return target.substr(0, target.find('/', 1));
}

/// 3 of "/7/3", 0 of "/7".
int hopOf(const std::string& target) {
    const std::size_t slash = target.find('/', 1);
    return slash == std::string::npos ? 0 : std::stoi("0" + target.substr(slash + 1));
}

std::string redirect(int code, const std::string& place) {
    return headOf(code, "Location: " + place + "\r\n" + lengthField(4)) + "moved";
}

std::string whole(int code, const std::string& body) {
    return headOf(code, lengthField(body.size())) + body;
}

}  // namespace

// Chains of each length under each limit.
Family redirectChains() {
    Family family{"redirect chains"};
    for (const int code : {301, 302, 303, 307, 308}) {
        for (const int hops : {0, 1, 2, 3, 5, 6, 20}) {
            for (const int most : {-1, 0, 1, 2, 5, 10}) {
                FaultCase fault{
                    .label = std::to_string(code) + " x " + std::to_string(hops) + ", at most " +
                             std::to_string(most),
                    .wanted = hops <= std::max(most, 0) ? Wanted::Exact : Wanted::Failure,
                    .right = {{200, landing}}};
                fault.answer = [code, hops](const auto& request, auto& peer, int) {
                    const int hop = hopOf(request.target);
                    peer.send(hop < hops ? headOf(code, "Location: " + caseOf(request.target) +
                                                            "/" + std::to_string(hop + 1) + "\r\n" +
                                                            lengthField(0))
                                         : whole(200, landing));
                };
                fault.arrange = [most](HttpRequest&, ClientConfiguration& configuration) {
                    configuration.setMaxRedirects(most);
                };
                family.cases.push_back(std::move(fault));
            }
        }
        // The bodies of the hops: short, endless, cut, malformed.
        const std::string place = "Location: PLACE\r\n";
        const std::vector<std::tuple<std::string, std::string, Wanted>> bodies{
            {"length", place + lengthField(5) + "\r\nmoved", Wanted::Exact},
            {"chunks", place + "Transfer-Encoding: chunked\r\n\r\n" + inChunks("moved", 2),
             Wanted::Exact},
            {"large", place + lengthField(1000000) + "\r\n" + std::string(1000000, 'm'),
             Wanted::Exact},
            {"cut", place + lengthField(50) + "\r\nmoved", Wanted::Exact},
            {"bad chunks", place + "Transfer-Encoding: chunked\r\n\r\nmoved", Wanted::Either},
            {"two lengths", place + lengthField(5) + lengthField(6) + "\r\nmoved", Wanted::Failure},
            {"no Location", lengthField(5) + "\r\nmoved", Wanted::Exact},
            {"two places", place + "Location: /nowhere/at-all\r\n" + lengthField(0) + "\r\n",
             Wanted::Either},
        };
        for (const auto& [label, bytes, wanted] : bodies) {
            FaultCase fault{.label = std::to_string(code) + " " + label,
                            .wanted = wanted,
                            .right = {{200, landing}}};
            if (label == "no Location") {
                fault.right = {{code, "moved"}};
            } else if (label == "two places") {
                fault.right.push_back({500, ""});
            }
            fault.answer = [code, rest = bytes](const auto& request, auto& peer, int) {
                if (hopOf(request.target) > 0) {
                    peer.send(whole(200, landing));
                    return;
                }
                std::string text = "HTTP/1.1 " + std::to_string(code) + " Moved\r\n" + rest;
                if (const std::size_t at = text.find("PLACE"); at != std::string::npos) {
                    text.replace(at, 5, request.target + "/1");
                }
                sendAndLeave(peer, text, Leaving::Close);
            };
            family.cases.push_back(std::move(fault));
        }
    }
    for (const int length : {1, 2, 3}) {
        family.cases.push_back(
            {.label = "circle of " + std::to_string(length),
             .wanted = Wanted::Failure,
             .answer = [length](const auto& request, auto& peer, int) {
                 const int next = (hopOf(request.target) + 1) % length;
                 peer.send(redirect(302, caseOf(request.target) + "/" + std::to_string(next)));
             }});
    }
    return family;
}

// Places that are none, that are not for this client, and that only look odd.
Family redirectPlaces() {
    Family family{"places of redirects"};
    const std::vector<std::string> forbidden{
        "file:///etc/hostname",
        "FILE:///etc/hostname",
        "ftp://127.0.0.1/",
        "gopher://127.0.0.1/",
        "dict://127.0.0.1/",
        "telnet://127.0.0.1",
        "ldap://127.0.0.1",
        "javascript:alert(1)",
        "data:text/plain,x",
        "mailto:a@b.invalid",
        "smb://127.0.0.1/x",
        "scp://127.0.0.1/x",
        "unix:/run/x",
        "about:blank",
        "ws://127.0.0.1/",
        "http+unix://x/",
        "x:y",
        "blob:x",
    };
    for (const std::string& place : forbidden) {
        family.cases.push_back(
            {.label = "forbidden " + place,
             .wanted = Wanted::Failure,
             .answer = [place](const auto&, auto& peer, int) {
                 peer.send(headOf(302, "Location: " + place + "\r\n" + lengthField(0)));
             }});
    }
    const std::vector<std::string> bad{
        "http://",
        "http:///",
        "https://",
        "http://:80/",
        "http://127.0.0.1:0/",
        "http://127.0.0.1:65536/",
        "http://127.0.0.1:-1/",
        "http://127.0.0.1:x/",
        "http://127.0.0.1:99999999999/",
        "http://[::1",
        "http://[zz]/",
        "http://[]/",
        "http://user:secret@127.0.0.1:1/",
        "http://127.0.0.1 .invalid/",
        "http://%31.invalid/",
        "http://a\x01.invalid/",
        "http://127.0.0.1:1/",
        "https://127.0.0.1:1/",
        "//127.0.0.1:1/",
        "http:\\\\127.0.0.1:1\\",
        "http://0x7f.1:1/",
        "http://2130706433:1/",
    };
    for (const std::string& place : bad) {
        family.cases.push_back(
            {.label = "bad " + printable(place),
             .wanted = Wanted::Failure,
             .answer = [place](const auto&, auto& peer, int) {
                 peer.send(headOf(302, "Location: " + place + "\r\n" + lengthField(0)));
             }});
    }
    // Relative to the URL of the case, "/7".
    const std::vector<std::string> odd{
        "CASE/1",       "CASE/1#fragment",   "CASE/1?query", "CASE/1?a=b&c=%20", "/./CASE/1",
        "CASE/x/../1",  "CASE/1/",           " CASE/1",      "CASE/1 ",          "\tCASE/1",
        "CASE/1?q=a b", "CASE/1?q=\xc3\xa4", "CASE/1?%",     "CASE/1?\"<>",      "CASE/1??",
        "CASE/1?#",     "CASE/1#a#b",
    };
    for (const std::string& place : odd) {
        family.cases.push_back(
            {.label = "odd " + printable(place),
             .right = {{200, landing}},
             .answer = [place](const auto& request, auto& peer, int number) {
                 if (number > 0) {
                     peer.send(whole(200, landing));
                     return;
                 }
                 std::string text = place;
                 const std::size_t at = text.find("CASE");
                 // Behind "/./" there is a slash already.
                 const std::string prefix =
                     request.target.substr(at > 0 && text[at - 1] == '/' ? 1 : 0);
                 text.replace(at, 4, prefix);
                 peer.send(headOf(302, "Location: " + text + "\r\n" + lengthField(0)));
             }});
    }
    for (const std::size_t length : std::initializer_list<std::size_t>{1000, 8000, 60000, 99000}) {
        family.cases.push_back(
            {.label = "long " + std::to_string(length),
             .right = {{200, landing}},
             .answer = [length](const auto& request, auto& peer, int number) {
                 peer.send(number > 0 ? whole(200, landing)
                                      : headOf(302, "Location: " + request.target + "/1?" +
                                                        std::string(length, 'q') + "\r\n" +
                                                        lengthField(0)));
             }});
    }
    return family;
}

// 426 behind a redirect makes the core begin anew at the place where the redirect ended.
Family upgradeChains() {
    Family family{"426 and redirects"};
    /// What the server does at the place where the redirects end, by the number of the visit.
    struct End {
        const char* label;
        std::vector<std::string> visits;  ///< The last one is repeated.
        Wanted wanted;
        std::vector<RightAnswer> right;
    };
    const std::string upgrade = headOf(426, "Upgrade: h2\r\n" + lengthField(4)) + "page";
    const std::string cut = headOf(200, lengthField(50)) + "land";
    const std::vector<End> ends{
        {"426, then well", {upgrade, whole(200, landing)}, Wanted::Exact, {{200, landing}}},
        {"426 twice, then well",
         {upgrade, upgrade, whole(200, landing)},
         Wanted::Exact,
         {{200, landing}}},
        {"426 for ever", {upgrade}, Wanted::Exact, {{426, "page"}}},
        {"426, then cut, then well",
         {upgrade, cut, whole(200, landing)},
         Wanted::Exact,
         {{200, landing}}},
        {"426, then cut for ever", {upgrade, cut}, Wanted::Failure, {}},
        {"426, then 503, then well",
         {upgrade, whole(503, "busy"), whole(200, landing)},
         Wanted::Exact,
         {{200, landing}}},
        {"426, then 404", {upgrade, whole(404, "gone")}, Wanted::Exact, {{404, "gone"}}},
        {"426 cut, then well",
         {headOf(426, lengthField(50)) + "page", whole(200, landing)},
         Wanted::Exact,
         {{200, landing}}},
        {"426 with two lengths",
         {headOf(426, lengthField(4) + lengthField(5)) + "page", whole(200, landing)},
         Wanted::Either,
         {{200, landing}}},
        {"503, then 426, then well",
         {whole(503, "busy"), upgrade, whole(200, landing)},
         Wanted::Exact,
         {{200, landing}}},
        {"429, then 426 for ever", {whole(429, "slow"), upgrade}, Wanted::Exact, {{426, "page"}}},
    };
    for (const End& end : ends) {
        for (const int hops : {0, 1, 2, 5}) {
            for (const bool resumesToo : {false, true}) {
                FaultCase fault{.label = std::string(end.label) + " behind " +
                                         std::to_string(hops) + (resumesToo ? ", resumed" : ""),
                                .wanted = end.wanted,
                                .right = end.right};
                // A rebuilt request goes straight to the end, so the visits there are what counts.
                fault.serve = [end, hops](std::string& url,
                                          ClientConfiguration&) -> std::shared_ptr<void> {
                    auto count = std::make_shared<std::atomic<int>>(0);
                    auto server = std::make_shared<LoopbackServer>(
                        [end, hops, count](const ReceivedRequest& request, Connection& peer) {
                            const int hop = hopOf(request.target);
                            if (hop < hops) {
                                peer.send(headOf(302, "Location: /case/" + std::to_string(hop + 1) +
                                                          "\r\n" + lengthField(0)));
                                return;
                            }
                            const std::size_t visit = std::min<std::size_t>(
                                static_cast<std::size_t>((*count)++), end.visits.size() - 1);
                            peer.send(end.visits[visit]);
                            peer.close();
                        });
                    url = server->url("/case");
                    return server;
                };
                fault.arrange = resumesToo ? resumes : retries;
                family.cases.push_back(std::move(fault));
            }
        }
    }
    return family;
}

}  // namespace foundation::httpclient_curl::testing
