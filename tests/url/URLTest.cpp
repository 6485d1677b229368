#include "tests/support/LogCapture.h"
#include "tests/support/RandomRuns.h"
#include "tests/support/ThrowsExactly.h"
#include "tests/url/PlainURL.h"
#include "tests/url/RandomTexts.h"

#include <foundation/httpclient_core/URL.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <locale>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace foundation::httpclient_core {
namespace {

using ::testing::IsEmpty;
using testing::LogCapture;
using testing::outcome;
using testing::PlainURL;
using testing::randomRuns;
using testing::RandomTexts;
using testing::throwsExactly;

TEST(URLTest, CutsAndPrintsAWholeURL) {
    const URL url("web://server.test:8443/a/b?x=1&y=%20#top");
    EXPECT_EQ(url.getProtocol(), "web");
    EXPECT_EQ(url.getDomain(), "server.test");
    EXPECT_EQ(url.getPort(), 8443U);
    EXPECT_EQ(url.getPath(), "/a/b");
    EXPECT_EQ(url.getQueryParameters().size(), 2U);
    EXPECT_EQ(url.getQueryParameters().getParameterValue("x"), "1");
    EXPECT_EQ(url.getQueryParameters().getParameterValue("y"), " ");
    EXPECT_EQ(url.getFragment(), "top");
    EXPECT_EQ(url.toAsciiString(), "web://server.test:8443/a/b?x=1&y=%20#top");
}

struct Row {
    const char* label;
    const char* text;
    const char* protocol;
    const char* domain;
    std::uint16_t port;
    const char* path;
    const char* query;  // as toUnencodedString() gives it
    const char* fragment;
    const char* printed;
    friend std::ostream& operator<<(std::ostream& os, const Row& row) { return os << row.label; }
};

class URLTableTest : public ::testing::TestWithParam<Row> {};

TEST_P(URLTableTest, CutsAndPrints) {
    const LogCapture log;
    const URL url(GetParam().text);
    EXPECT_EQ(url.getProtocol(), GetParam().protocol);
    EXPECT_EQ(url.getDomain(), GetParam().domain);
    EXPECT_EQ(url.getPort(), GetParam().port);
    EXPECT_EQ(url.getPath(), GetParam().path);
    EXPECT_EQ(url.getQueryParameters().toUnencodedString(), GetParam().query);
    EXPECT_EQ(url.getFragment(), GetParam().fragment);
    EXPECT_EQ(url.hasFragment(), !std::string(GetParam().fragment).empty());
    EXPECT_EQ(url.toAsciiString(), GetParam().printed);
    EXPECT_EQ(url, URL(std::string(GetParam().text)));
    EXPECT_THAT(log.records(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    URLTableTest,
    ::testing::Values(
        Row{"Empty", "", "", "", 0, "", "", "", ""},
        Row{"OneCharacter", "a", "", "a", 0, "", "", "", "a"},
        Row{"TwoCharacters", "ab", "", "ab", 0, "", "", "", "ab"},
        Row{"MarkOnly", "://", "", "", 0, "", "", "", ""},
        Row{"EmptyProtocol", "://host", "", "host", 0, "", "", "", "host"},
        Row{"NoProtocol", "server.test/path", "", "server.test", 0, "/path", "", "",
            "server.test/path"},
        Row{"EmptyPath", "web://host", "web", "host", 0, "", "", "", "web://host"},
        Row{"EmptyDomain", "web:///path", "web", "", 0, "/path", "", "", "web:///path"},
        Row{"CaseIsKept", "WeB://HoSt/PaTh", "WeB", "HoSt", 0, "/PaTh", "", "", "WeB://HoSt/PaTh"},
        Row{"PortZeroIsNone", "web://host:0/", "web", "host", 0, "/", "", "", "web://host/"},
        Row{"LargestPort", "web://host:65535/", "web", "host", 65535, "/", "", "",
            "web://host:65535/"},
        Row{"UsualPortIsWritten", "http://host:80", "http", "host", 80, "", "", "",
            "http://host:80"},
        Row{"PortWithTrailingText", "host:8080x/", "", "host", 8080, "/", "", "", "host:8080/"},
        Row{"PortEndsAtASecondColon", "host:80:90/", "", "host", 80, "/", "", "", "host:80/"},
        Row{"PortWithBlanksAndSign", "host: \t+7/", "", "host", 7, "/", "", "", "host:7/"},
        Row{"PortWithLeadingZeros", "host:000080", "", "host", 80, "", "", "", "host:80"},
        Row{"PortMinusZero", "host:-0", "", "host", 0, "", "", "", "host"},
        Row{"PortWithoutDomain", ":80/", "", "", 80, "/", "", "", ":80/"},
        Row{"QuestionMarkInTheAuthority", "web://host?q=1", "web", "host?q=1", 0, "", "", "",
            "web://host?q=1"},
        Row{"QuestionMarkBeforeTheSlash", "web://host?q=/p?x=1", "web", "host?q=", 0, "/p", "?x=1",
            "", "web://host?q=/p?x=1"},
        Row{"EmptyQuery", "web://host/?", "web", "host", 0, "/", "", "", "web://host/"},
        Row{"SecondQuestionMarkIsQuery", "h/??a", "", "h", 0, "/", "??a", "", "h/??a"},
        Row{"DroppedParametersArePrinted", "h/?=d&&", "", "h", 0, "/", "?=d&&", "", "h/?=d&&"},
        Row{"EmptyFragment", "web://h/p#", "web", "h", 0, "/p", "", "", "web://h/p"},
        Row{"FragmentEndsTheQuery", "h/p?a=1#b?c#d", "", "h", 0, "/p", "?a=1", "b?c#d",
            "h/p?a=1#b?c#d"},
        Row{"FragmentEndsTheAuthority", "web://host#a/b:c", "web", "host", 0, "", "", "a/b:c",
            "web://host#a/b:c"},
        Row{"FragmentHidesTheMark", "#web://host", "", "", 0, "", "", "web://host", "#web://host"},
        Row{"MarkIsFoundAnywhere", "host/a?u=x://y", "host/a?u=x", "y", 0, "", "", "",
            "host/a?u=x://y"},
        Row{"OnlyTheFirstMarkCounts", "web://host/x://y", "web", "host", 0, "/x://y", "", "",
            "web://host/x://y"},
        Row{"NothingIsDecodedOrNormalised", "web://h/%7e/../a b//./\xC3\xA9", "web", "h", 0,
            "/%7e/../a b//./\xC3\xA9", "", "", "web://h/%7e/../a b//./\xC3\xA9"},
        Row{"ColonInThePathIsNoPort", "web://h/a:b", "web", "h", 0, "/a:b", "", "", "web://h/a:b"}),
    [](const auto& row) { return row.param.label; });

TEST(URLTest, PortWithoutDigitsThrowsInvalidArgument) {
    const LogCapture log;
    for (const char* text : {"web://host:/x", "host:", "host:x", "web://user:secret@host/",
                             "web://user:@host/", "web://[::1]/", "web://[fe80::1]:80/", "h:-/"}) {
        EXPECT_TRUE(throwsExactly<std::invalid_argument>([&] { const URL url(text); },
                                                         "invalid stoi argument"))
            << text;
    }
    EXPECT_THAT(log.records(), IsEmpty());
}

TEST(URLTest, PortBeyondThirtyTwoBitsThrowsOutOfRange) {
    const LogCapture log;
    for (const char* text :
         {"host:2147483648", "host:-2147483649", "web://host:99999999999999999999/"}) {
        EXPECT_TRUE(throwsExactly<std::out_of_range>([&] { const URL url(text); },
                                                     "stoi argument out of range"))
            << text;
    }
    EXPECT_THAT(log.records(), IsEmpty());
}

TEST(URLTest, PortBeyondSixteenBitsThrowsOutOfRangeWithTheSignedNumber) {
    const LogCapture log;
    for (const std::string number : {"65536", "-1", "2147483647", "-2147483648", "-65535"}) {
        EXPECT_TRUE(
            throwsExactly<std::out_of_range>([&] { const URL url("web://host:" + number + "/"); },
                                             "URL port out of uint16_t range: " + number));
    }
    EXPECT_THAT(log.records(), IsEmpty());
}

TEST(URLTest, ZeroByteEndsThePortNumberOnly) {
    const URL url(std::string("h:80\0x/p\0q", 10));
    EXPECT_EQ(url.getPort(), 80U);
    EXPECT_EQ(url.getPath(), std::string("/p\0q", 4));
}

TEST(URLTest, TextConvertsImplicitlyAndThereIsNoDefault) {
    static_assert(std::is_convertible_v<std::string, URL>);
    static_assert(std::is_convertible_v<const char*, URL>);
    static_assert(!std::is_default_constructible_v<URL>);
    const URL url = "web://host/";
    EXPECT_EQ(url.getDomain(), "host");
}

TEST(URLTest, ComparesThePrintedTexts) {
    EXPECT_TRUE(URL("web://h/p") == URL("web://h/p"));
    EXPECT_FALSE(URL("web://h/p") == URL("web://h/q"));
    EXPECT_FALSE(URL("web://Host") == URL("web://host"));
    EXPECT_FALSE(URL("Web://host") == URL("web://host"));
    EXPECT_FALSE(URL("web://h/?a=%20") == URL("web://h/?a=+"));
    // Different parts, the same text.
    EXPECT_TRUE(URL("web://h:0/") == URL("web://h/"));
    EXPECT_TRUE(URL("web://h/p#") == URL("web://h/p"));
    URL other("web://h/");
    other.setDomain("h/p");
    other.setPath("");
    EXPECT_TRUE(other == URL("web://h/p"));
}

TEST(URLTest, QueriesAreComparedByTheirRawText) {
    URL parsed("h/?k=v w");
    URL built("h/");
    QueryParameters query;
    query.addQueryParameter("k", "v w");
    built.setQueryParameters(query);
    EXPECT_TRUE(parsed == built);
    URL encoded("h/?k=v%20w");
    EXPECT_EQ(encoded.getQueryParameters().toString(), built.getQueryParameters().toString());
    EXPECT_FALSE(encoded == built);
}

TEST(URLTest, SettersReplaceOnePartWithoutParsing) {
    URL url("web://host:1/p?a=1#f");
    url.setProtocol("://");
    EXPECT_EQ(url.getProtocol(), "://");
    url.setDomain("a:b/c");
    EXPECT_EQ(url.getDomain(), "a:b/c");
    EXPECT_EQ(url.getPort(), 1U);
    url.setPort(65535);
    EXPECT_EQ(url.getPort(), 65535U);
    url.setPath("no slash?");
    EXPECT_EQ(url.getPath(), "no slash?");
    EXPECT_EQ(url.getQueryParameters().toUnencodedString(), "?a=1");
    url.setQueryParameters(QueryParameters("b=2"));
    EXPECT_EQ(url.getQueryParameters().toUnencodedString(), "?b=2");
    url.setFragment("#x");
    EXPECT_EQ(url.getFragment(), "#x");
    EXPECT_EQ(url.toAsciiString(), "://://a:b/c:65535no slash??b=2##x");
}

TEST(URLTest, SettersToEmptyRemoveThePartWithItsMark) {
    URL url("web://host:1/p?a=1#f");
    url.setFragment("");
    EXPECT_FALSE(url.hasFragment());
    EXPECT_EQ(url.toAsciiString(), "web://host:1/p?a=1");
    url.setQueryParameters(QueryParameters());
    EXPECT_EQ(url.toAsciiString(), "web://host:1/p");
    url.setPath("");
    EXPECT_EQ(url.toAsciiString(), "web://host:1");
    url.setPort(0);
    EXPECT_EQ(url.toAsciiString(), "web://host");
    url.setProtocol("");
    EXPECT_EQ(url.toAsciiString(), "host");
    url.setDomain("");
    EXPECT_EQ(url.toAsciiString(), "");
}

TEST(URLTest, GetQueryParametersReturnsACopy) {
    const URL url("h/?a=1");
    QueryParameters query = url.getQueryParameters();
    query.addQueryParameter("b", "2");
    EXPECT_EQ(url.toAsciiString(), "h/?a=1");
}

TEST(URLTest, ParametersAddedLaterPrintUnencoded) {
    URL url("h/?a=%20");
    QueryParameters query = url.getQueryParameters();
    query.addQueryParameter("k", "v w&");
    url.setQueryParameters(query);
    EXPECT_EQ(url.toAsciiString(), "h/?a=%20&k=v w&");
}

TEST(URLTest, StreamGetsTheTextWithoutGroupedDigits) {
    struct Grouping : std::numpunct<char> {
        char do_thousands_sep() const override { return ','; }
        std::string do_grouping() const override { return "\3"; }
    };
    const std::locale before =
        std::locale::global(std::locale(std::locale::classic(), new Grouping));
    std::ostringstream os;
    EXPECT_EQ(&(os << URL("web://host:8443/p")), &os);
    std::locale::global(before);
    EXPECT_EQ(os.str(), "web://host:8443/p");
}

TEST(URLTest, CopyAndMoveCarryEveryPart) {
    const std::string text = "web://server.test:8443/a/b?x=1&y=%20#top";
    const URL original(text);
    URL copy = original;
    copy.setDomain("other");
    EXPECT_EQ(original.toAsciiString(), text);
    copy = original;
    EXPECT_EQ(copy.toAsciiString(), text);
    URL moved = std::move(copy);
    EXPECT_EQ(moved.toAsciiString(), text);
    copy = URL("web://again/");
    EXPECT_EQ(copy.toAsciiString(), "web://again/");
    copy = std::move(moved);
    EXPECT_EQ(copy.toAsciiString(), text);
}

TEST(URLTest, AgreesWithThePlainModelAndPrintingIsStable) {
    RandomTexts texts(":://///??##&=%x19");
    SCOPED_TRACE(texts);
    RecordProperty("seed", static_cast<int>(texts.seed()));
    const std::uint64_t runs = randomRuns(100'000);
    std::uint64_t failures = 0;
    std::uint64_t stable = 0;
    for (std::uint64_t run = 0; run < runs; ++run) {
        std::string text = texts.next(14);
        // Often a complete start, so that ports and queries occur as well as bare marks.
        switch (texts.below(4)) {
            case 0:
                text = "web://host:" + std::to_string(texts.below(80'000)) + "/" + text;
                break;
            case 1:
                text = "host:" + text;
                break;
            default:
                break;
        }
        const std::vector<std::string> parts = outcome(text);
        ASSERT_EQ(parts, outcome(PlainURL(text)))
            << texts << ", run " << run << ", text \"" << text << '"';
        if (parts.size() == 1) {
            ++failures;
            continue;
        }
        // What is printed reads back as itself, unless an empty protocol lost its mark.
        if (!text.starts_with("://")) {
            ASSERT_EQ(outcome(parts.back()), parts)
                << texts << ", run " << run << ", text \"" << text << '"';
            ++stable;
        }
    }
    EXPECT_GT(failures, runs / 100);
    EXPECT_GT(stable, runs / 10 * 3);
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs pairsOf(const QueryParameters& query) {
    return {query.begin(), query.end()};
}

// Parts as fields, and what the query was set to.
struct ModelURL {
    PlainURL parts;
    Pairs pairs;

    explicit ModelURL(const std::string& text)
        : parts(text), pairs(pairsOf(QueryParameters("?" + parts.rawQuery))) {}
};

::testing::AssertionResult agree(const URL& url, const ModelURL& model) {
    std::vector<std::string> read{"",
                                  url.getProtocol(),
                                  url.getDomain(),
                                  std::to_string(url.getPort()),
                                  url.getPath(),
                                  url.getQueryParameters().toUnencodedString(),
                                  url.getFragment(),
                                  url.toAsciiString()};
    if (read != outcome(model.parts)) {
        return ::testing::AssertionFailure() << ::testing::PrintToString(read) << " and not "
                                             << ::testing::PrintToString(outcome(model.parts));
    }
    if (url.hasFragment() == model.parts.fragment.empty()) {
        return ::testing::AssertionFailure() << "hasFragment() is wrong";
    }
    if (pairsOf(url.getQueryParameters()) != model.pairs) {
        return ::testing::AssertionFailure() << "other pairs";
    }
    return ::testing::AssertionSuccess();
}

TEST(URLTest, AgreesWithThePlainModelThroughRandomOperations) {
    RandomTexts texts("a:/?#&=%b");
    SCOPED_TRACE(texts);
    RecordProperty("seed", static_cast<int>(texts.seed()));
    std::vector<URL> urls(3, URL(""));
    std::vector<ModelURL> models(3, ModelURL(""));
    int equal = 0;
    for (std::uint64_t run = 0; run < randomRuns(200'000); ++run) {
        const std::size_t i = texts.below(urls.size());
        const std::size_t other = texts.below(urls.size());
        // Short and long ones, so that the text of the URL moves; often empty.
        const std::string text = texts.next(texts.below(4) * texts.below(12));
        switch (texts.below(11)) {
            case 0:
            case 1: {
                const std::string whole =
                    texts.below(2) == 0 ? "web://host:81/path?a=%20&b#f" + text : text;
                if (const ModelURL model(whole); model.parts.error.empty()) {
                    urls[i] = URL(whole);
                    models[i] = model;
                }
                break;
            }
            case 2:
                urls[i].setProtocol(text);
                models[i].parts.protocol = text;
                break;
            case 3:
                urls[i].setDomain(text);
                models[i].parts.domain = text;
                break;
            case 4:
                urls[i].setPort(static_cast<std::uint16_t>(text.size() * 1000));
                models[i].parts.port = static_cast<std::uint16_t>(text.size() * 1000);
                break;
            case 5:
                urls[i].setPath(text);
                models[i].parts.path = text;
                break;
            case 6: {
                QueryParameters query(text);
                query.addQueryParameter("k" + text, text);
                query.begin()->second += "!";
                models[i].pairs = pairsOf(query);
                models[i].parts.rawQuery = query.toUnencodedString().substr(1);
                urls[i].setQueryParameters(query);
                // Nothing that is done to the argument afterwards reaches the URL.
                query.addQueryParameter("later", "1");
                query.begin()->second = "changed";
                break;
            }
            case 7:
                urls[i].setQueryParameters(QueryParameters());
                models[i].pairs.clear();
                models[i].parts.rawQuery.clear();
                break;
            case 8:
                urls[i].setFragment(text);
                models[i].parts.fragment = text;
                break;
            case 9:
                urls[i] = urls[other];
                models[i] = models[other];
                break;
            default:
                if (i != other) {
                    urls[i] = std::move(urls[other]);
                    models[i] = models[other];
                    models[other] = ModelURL("");
                    ASSERT_TRUE(agree(urls[other], models[other])) << texts << ", run " << run;
                }
                break;
        }
        ASSERT_TRUE(agree(urls[i], models[i])) << texts << ", run " << run;
        const bool samePrint = models[i].parts.print() == models[other].parts.print();
        ASSERT_EQ(urls[i] == urls[other], samePrint) << texts << ", run " << run;
        equal += samePrint && i != other ? 1 : 0;
    }
    EXPECT_GT(equal, 1000);
}

TEST(URLTest, DifferentPartsThatPrintTheSameAreEqual) {
    URL portInDomain("web://h/p");
    portInDomain.setDomain("h:80");
    EXPECT_TRUE(portInDomain == URL("web://h:80/p"));
    URL queryInPath("web://h/p");
    queryInPath.setPath("/p?a=1");
    EXPECT_TRUE(queryInPath == URL("web://h/p?a=1"));
    URL sameTextOtherPort("web://h/p");
    sameTextOtherPort.setPort(80);
    EXPECT_FALSE(sameTextOtherPort == URL("web://h/p"));
}

TEST(URLTest, SetQueryWithoutTextKeepsItsPairs) {
    // A pair of empty texts leaves the raw text empty.
    URL url("h/p?a=1");
    url.setQueryParameters(QueryParameters(NameValueCollection{{"", ""}}));
    EXPECT_EQ(url.toAsciiString(), "h/p");
    EXPECT_EQ(url.getQueryParameters().size(), 1U);
    const URL copy = url;
    EXPECT_EQ(copy.getQueryParameters().size(), 1U);
}

TEST(URLTest, ValuesChangedInTheSetQueryStay) {
    QueryParameters query("a=1&b=2");
    query.begin()->second = "changed";
    URL url("h/");
    url.setQueryParameters(query);
    EXPECT_EQ(url.toAsciiString(), "h/?a=1&b=2");
    EXPECT_EQ(url.getQueryParameters().getParameterValue("a"), "changed");
    url.setPath("/longer/than/before");
    EXPECT_EQ(url.getQueryParameters().getParameterValue("a"), "changed");
}

TEST(URLTest, MovedFromObjectIsEmptyAndUsable) {
    static_assert(std::is_nothrow_move_constructible_v<URL>);
    static_assert(std::is_nothrow_move_assignable_v<URL>);
    for (const char* text : {"web://server.test:8443/a/b?x=1#top", "h:1/?a"}) {
        URL source(text);
        source.setQueryParameters(QueryParameters("k=v"));
        const URL target = std::move(source);
        EXPECT_EQ(target.getQueryParameters().getParameterValue("k"), "v");
        EXPECT_TRUE(source == URL(""));
        EXPECT_EQ(source.getDomain(), "");
        EXPECT_EQ(source.getPort(), 0U);
        EXPECT_TRUE(source.getQueryParameters().empty());
        source.setFragment("f");
        source.setProtocol("web");
        source.setPort(7);
        EXPECT_EQ(source.toAsciiString(), "web://:7#f");
    }
}

TEST(URLTest, AssignmentToItselfChangesNothing) {
    URL url("web://host:1/p?a=1#f");
    const URL& same = url;
    url = same;
    EXPECT_EQ(url.toAsciiString(), "web://host:1/p?a=1#f");
    URL& alias = url;
    url = std::move(alias);
    EXPECT_EQ(url.toAsciiString(), "web://host:1/p?a=1#f");
}

}  // namespace
}  // namespace foundation::httpclient_core
