#include "servers/SquidProxy.h"
#include "tests/faults/matrix/Families.h"
#include "tests/faults/matrix/TlsPeer.h"
#include "tests/faults/matrix/Wire.h"

namespace foundation::httpclient_curl::testing {
namespace {

const std::string body = patterned(300, 9);

/// One squid, and one that asks the first.
struct Proxies {
    SquidProxy near{SquidProxy::Scheme::Basic};
    SquidProxy far{SquidProxy::Scheme::Basic, 50, near.port()};
    CertificateAuthority authority;
    Certificate certificate = authority.issue("IP:127.0.0.1");
};

enum class Chain { One, Two };

FaultCase through(const std::shared_ptr<Proxies>& proxies,
                  const std::string& label,
                  Wanted wanted,
                  Chain chain,
                  bool isTls,
                  const RawPeer::Handler& handler) {
    FaultCase fault{.label = label + (isTls ? ", tunnel" : "") +
                             (chain == Chain::One ? ", one squid" : ", two squids"),
                    .wanted = wanted,
                    .right = {{200, body}}};
    if (!isTls && wanted != Wanted::Exact) {
        // A page of squid's own, which says that the server cannot be understood.
        for (const int code : {502, 503, 504}) {
            fault.right.push_back({code, "", true});
        }
    }
    fault.serve = [=](std::string& url,
                      ClientConfiguration& configuration) -> std::shared_ptr<void> {
        const SquidProxy& squid = chain == Chain::One ? proxies->near : proxies->far;
        Access::setProxyUrl(configuration,
                            "http://ann:right%20one@127.0.0.1:" + std::to_string(squid.port()));
        configuration.setCertificateFile(proxies->authority.file());
        auto peer = std::make_shared<RawPeer>(handler);
        url = peer->url(isTls ? "https" : "http");
        return peer;
    };
    return fault;
}

}  // namespace

// Servers that break off behind a squid, and behind one that is behind another.
Family squidChains() {
    Family family{"squid"};
    const auto proxies = std::make_shared<Proxies>();
    const std::string head = headOf(200, lengthField(body.size()));
    const std::string chunkedHead = headOf(200, "Transfer-Encoding: chunked\r\n");
    const std::string chunks = inChunks(body, 100);
    const auto cut = [](const std::string& bytes, std::size_t at) {
        return [sent = bytes.substr(0, at)](RawSocket& socket, int) {
            socket.receiveUntil("\r\n\r\n");
            socket.send(sent);
        };
    };
    // A header that breaks off behind its status line is a whole one for squid, which says so to us.
    const auto cutHeadAt = [](std::size_t at, const std::string& bytes) {
        return at < bytes.size() ? RightAnswer{200, ""} : RightAnswer{-1, ""};
    };
    for (const Chain chain : {Chain::One, Chain::Two}) {
        for (std::size_t at = 0; at < head.size() + body.size(); at += 19) {
            family.cases.push_back(through(proxies, "length cut at " + std::to_string(at),
                                           Wanted::Either, chain, false, cut(head + body, at)));
            family.cases.back().right.front() = cutHeadAt(at, head);
        }
        for (std::size_t at = 0; at < chunkedHead.size() + chunks.size(); at += 19) {
            family.cases.push_back(through(proxies, "chunks cut at " + std::to_string(at),
                                           Wanted::Either, chain, false,
                                           cut(chunkedHead + chunks, at)));
            family.cases.back().right.front() = cutHeadAt(at, chunkedHead);
        }
        family.cases.push_back(through(proxies, "whole length", Wanted::Exact, chain, false,
                                       cut(head + body, TlsScript::never)));
        family.cases.push_back(through(proxies, "whole chunks", Wanted::Exact, chain, false,
                                       cut(chunkedHead + chunks, TlsScript::never)));
        for (const std::string fields :
             {"Content-Length: 5\r\nContent-Length: 6\r\n", "Content-Length: -1\r\n",
              "Content-Length: x\r\n", "Transfer-Encoding: gzip, chunked\r\n",
              "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n", "nonsense\r\n"}) {
            family.cases.push_back(through(proxies, "fields " + printable(fields), Wanted::Either,
                                           chain, false,
                                           cut(headOf(200, fields) + body, TlsScript::never)));
            // Squid may mend what we would refuse: it then answers for what it makes of it.
            family.cases.back().right.push_back({200, "", true});
        }
        for (std::size_t at = 0; at < head.size() + body.size(); at += 23) {
            const TlsScript script{
                .answer = head + body, .phase = TlsScript::Phase::Answer, .cutAt = at};
            family.cases.push_back(through(proxies, "cut at " + std::to_string(at), Wanted::Failure,
                                           chain, true, tlsHandler(proxies->certificate, script)));
        }
        family.cases.push_back(
            through(proxies, "whole", Wanted::Exact, chain, true,
                    tlsHandler(proxies->certificate, TlsScript{.answer = head + body})));
    }
    return family;
}

}  // namespace foundation::httpclient_curl::testing
